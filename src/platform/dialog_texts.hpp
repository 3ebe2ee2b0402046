#pragma once
// The texts of the two start-up dialogs in the five languages.
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::string_view dialog_title = "VORN ZELK";
// Microsoft's public short link to the web-view runtime's download.
inline constexpr std::string_view runtime_download_link = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// "de", "es", "fr", "ru" or "en" for an ISO 639 primary language code ("de", "pt", "").
std::string_view dialog_language(std::string_view primary_language);
// The runtime-missing question.
std::string runtime_missing_text(std::string_view language);
// The could-not-start message with the hint, the link and the error's text.
std::string startup_error_text(std::string_view language, std::string_view error);

}  // namespace zelk
