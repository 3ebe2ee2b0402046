#include "platform/dialog_texts.hpp"

namespace zelk {

namespace {
struct Texts {
  std::string_view code;
  std::string_view missing_first, missing_second;
  std::string_view error_first, error_hint, error_detail;
};

// The first row is the fallback.
constexpr Texts texts[] = {
    {"en",
     "VORN ZELK needs Microsoft Edge WebView2 Runtime, a free Microsoft component that is not installed on this PC.",
     "Open the official download? Install it and open VORN ZELK again.",
     "VORN ZELK could not start.",
     "If the problem is Microsoft Edge WebView2, install it from:",
     "Technical detail (for whoever helps you)"},
    {"ru",
     "Для VORN ZELK нужен Microsoft Edge WebView2 Runtime — бесплатный компонент Microsoft, который не установлен на "
     "этом компьютере.",
     "Открыть официальную загрузку? Установите его и снова откройте VORN ZELK.",
     "Не удалось запустить VORN ZELK.",
     "Если проблема в Microsoft Edge WebView2, установите его отсюда:",
     "Технические подробности (для того, кто вам помогает)"},
    {"de",
     "VORN ZELK benötigt Microsoft Edge WebView2 Runtime, eine kostenlose Komponente von Microsoft, die auf diesem PC "
     "nicht installiert ist.",
     "Offiziellen Download öffnen? Installiere sie und öffne VORN ZELK erneut.",
     "VORN ZELK konnte nicht starten.",
     "Falls es an Microsoft Edge WebView2 liegt, installiere es von:",
     "Technisches Detail (für die Person, die dir hilft)"},
    {"fr",
     "VORN ZELK a besoin de Microsoft Edge WebView2 Runtime, un composant gratuit de Microsoft qui n'est pas installé "
     "sur cet ordinateur.",
     "Ouvrir le téléchargement officiel ? Installez-le puis rouvrez VORN ZELK.",
     "VORN ZELK n'a pas pu démarrer.",
     "Si le problème vient de Microsoft Edge WebView2, installez-le depuis :",
     "Détail technique (pour la personne qui vous aide)"},
    {"es",
     "VORN ZELK necesita Microsoft Edge WebView2 Runtime, un componente gratuito de Microsoft que no está instalado en "
     "este equipo.",
     "¿Quieres abrir la descarga oficial? Instálalo y vuelve a abrir VORN ZELK.",
     "VORN ZELK no ha podido arrancar.",
     "Si el problema es Microsoft Edge WebView2, instálalo desde:",
     "Detalle técnico (para quien te ayude)"},
};

const Texts& texts_for(std::string_view language) {
  for (const auto& t : texts)
    if (t.code == language) return t;
  return texts[0];
}
}  // namespace

std::string_view dialog_language(std::string_view primary_language) {
  for (const auto& t : texts)
    if (t.code == primary_language) return t.code;
  return "en";
}

std::string runtime_missing_text(std::string_view language) {
  const auto& t = texts_for(language);
  return std::string(t.missing_first) + "\n\n" + std::string(t.missing_second);
}

std::string startup_error_text(std::string_view language, std::string_view error) {
  const auto& t = texts_for(language);
  std::string s(t.error_first);
  s += "\n\n";
  s += t.error_hint;
  s += "\n";
  s += runtime_download_link;
  s += "\n\n";
  s += t.error_detail;
  s += ": ";
  s += error;
  return s;
}

}  // namespace zelk
