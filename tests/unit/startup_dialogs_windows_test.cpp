// The start-up dialogs as MessageBoxW would get them, captured through the message box
// seam. The interface language is Wine's, set from the locale it starts with: ctest runs
// this suite once per locale with ZELK_TEST_DIALOG_LANGUAGE naming the texts expected.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "os/message_box.hpp"
#include "platform/dialog_texts.hpp"
#include "platform/startup_dialogs.hpp"

namespace {

// `missing` is a whole dialog text. The other three are pieces that CouldNotStartWithTheError
// joins with the download link and the error.
struct Expected {
  std::string missing, error_first, hint, detail;
};

// The keys are the values ZELK_TEST_DIALOG_LANGUAGE may take; at() throws for any other, which
// fails the test. Texts are compared byte for byte, so spacing counts too, such as the French
// space before a colon.
const std::map<std::string, Expected> texts = {
    {"en",
     {"VORN ZELK needs Microsoft Edge WebView2 Runtime, a free Microsoft component that is not installed on this "
      "PC.\n\nOpen the official download? Install it and open VORN ZELK again.",
      "VORN ZELK could not start.", "If the problem is Microsoft Edge WebView2, install it from:",
      "Technical detail (for whoever helps you)"}},
    {"de",
     {"VORN ZELK benötigt Microsoft Edge WebView2 Runtime, eine kostenlose Komponente von Microsoft, die auf diesem "
      "PC nicht installiert ist.\n\nOffiziellen Download öffnen? Installiere sie und öffne VORN ZELK erneut.",
      "VORN ZELK konnte nicht starten.", "Falls es an Microsoft Edge WebView2 liegt, installiere es von:",
      "Technisches Detail (für die Person, die dir hilft)"}},
    {"es",
     {"VORN ZELK necesita Microsoft Edge WebView2 Runtime, un componente gratuito de Microsoft que no está "
      "instalado en este equipo.\n\n¿Quieres abrir la descarga oficial? Instálalo y vuelve a abrir VORN ZELK.",
      "VORN ZELK no ha podido arrancar.", "Si el problema es Microsoft Edge WebView2, instálalo desde:",
      "Detalle técnico (para quien te ayude)"}},
    {"fr",
     {"VORN ZELK a besoin de Microsoft Edge WebView2 Runtime, un composant gratuit de Microsoft qui n'est pas "
      "installé sur cet ordinateur.\n\nOuvrir le téléchargement officiel ? Installez-le puis rouvrez VORN ZELK.",
      "VORN ZELK n'a pas pu démarrer.", "Si le problème vient de Microsoft Edge WebView2, installez-le depuis :",
      "Détail technique (pour la personne qui vous aide)"}},
    {"ru",
     {"Для VORN ZELK нужен Microsoft Edge WebView2 Runtime — бесплатный компонент Microsoft, который не установлен "
      "на этом компьютере.\n\nОткрыть официальную загрузку? Установите его и снова откройте VORN ZELK.",
      "Не удалось запустить VORN ZELK.", "Если проблема в Microsoft Edge WebView2, установите его отсюда:",
      "Технические подробности (для того, кто вам помогает)"}},
};

// Records each message box instead of showing it. The seam is global and its lambda points at this
// fixture, so the seam must be cleared before the fixture goes away.
class StartupDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    os::set_message_box_seam([this](const os::MessageBoxInfo& box) {
      // Stored as a copy, so the tests can read the box after the dialog function has returned.
      seen.push_back(box);
      return false;  // No: nothing is opened
    });
  }
  // Runs even when an ASSERT ended the test early, so the next test never meets a seam that points
  // at a destroyed fixture.
  void TearDown() override { os::set_message_box_seam({}); }
  // Chooses only the expected texts, "en" when the variable is unset. It does not set the
  // interface language, so a run by hand needs a value that matches the locale.
  std::string language() const {
    const char* v = std::getenv("ZELK_TEST_DIALOG_LANGUAGE");
    return v ? v : "en";
  }
  std::vector<os::MessageBoxInfo> seen;
};

TEST_F(StartupDialogs, RuntimeMissingAsksYesOrNo) {
  zelk::show_web_view_runtime_missing_dialog();
  // ASSERT rather than EXPECT, because seen[0] must not be read when no box was shown.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "VORN ZELK");
  EXPECT_EQ(seen[0].style, static_cast<unsigned>(MB_ICONERROR | MB_YESNO));
  EXPECT_EQ(seen[0].text, texts.at(language()).missing) << "language " << language();
}

TEST_F(StartupDialogs, CouldNotStartWithTheError) {
  zelk::show_startup_error_dialog("boom");
  ASSERT_EQ(seen.size(), 1u);
  const auto& t = texts.at(language());
  EXPECT_EQ(seen[0].title, "VORN ZELK");
  EXPECT_EQ(seen[0].style, static_cast<unsigned>(MB_ICONERROR | MB_OK));
  // In English this gives "VORN ZELK could not start.", a blank line, the hint with the link on
  // the line below it, a blank line, and "Technical detail (for whoever helps you): boom".
  EXPECT_EQ(seen[0].text, t.error_first + "\n\n" + t.hint + "\n" + std::string(zelk::runtime_download_link) +
                              "\n\n" + t.detail + ": boom")
      << "language " << language();
}

TEST_F(StartupDialogs, MessageBoxAnswer) {
  // Replaces the fixture's recorder, so `seen` stays empty here. Answering with box.yes_no checks
  // two things at once: the second argument reaches the box, and the seam's answer comes back as
  // the result.
  os::set_message_box_seam([](const os::MessageBoxInfo& box) { return box.yes_no; });
  EXPECT_TRUE(zelk::show_message_box("q", true));
  EXPECT_FALSE(zelk::show_message_box("q", false));
}

}  // namespace
