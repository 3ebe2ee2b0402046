/*
 * Hands the arguments to fake_main unchanged, as Linux passes them as bytes.
 */
#include <string>
#include <vector>

int fake_main(const std::vector<std::string>& argv);

int main(int argc, char** argv) { return fake_main(std::vector<std::string>(argv, argv + argc)); }
