#include "model/language.h"

#include <dirent.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace velmora {

namespace {

constexpr const char* kDomain = "velmora";

struct Spoken {
    std::string decimal = ".";
    std::string grouping = ",";
    bool userLanguage = false;
    bool translation = false;
    bool plainNumbers = false;
};

Spoken& spoken() {
    static Spoken s;
    return s;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "de_DE.UTF-8@euro" -> "de_DE@euro": the codeset is not part of a language.
std::string withoutCodeset(std::string name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) return name;
    const auto at = name.find('@', dot);
    return name.substr(0, dot) + (at == std::string::npos ? "" : name.substr(at));
}

bool isPlainC(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

// The folder of this program's executable, links resolved; empty when unknown.
std::string executableFolder() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    const std::string_view self(exe, static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(self.substr(0, slash));
}

// Whether a locale folder holds this program's catalogue in some language.
bool holdsCatalogues(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    for (const dirent* entry; !found && (entry = ::readdir(dir)) != nullptr;) {
        if (entry->d_name[0] == '.') continue;
        const std::string mo = folder + "/" + entry->d_name + "/LC_MESSAGES/" + kDomain + ".mo";
        struct stat st;
        found = ::stat(mo.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    ::closedir(dir);
    return found;
}

// The compiled catalogues: the build tree's, for a program run from it; else
// those installed beside the program, where it was copied or installed under
// another prefix than the one it was built for; else the installed ones.
std::string catalogueFolder() {
    const std::string folder = executableFolder();
#ifdef VELMORA_BUILD_TREE
    if ((folder + "/").starts_with(VELMORA_BUILD_TREE "/")) return VELMORA_BUILD_LOCALEDIR;
#endif
#ifdef VELMORA_LOCALEDIR_FROM_PROGRAM
    if (!folder.empty()) {
        const std::string beside = folder + "/" VELMORA_LOCALEDIR_FROM_PROGRAM;
        if (holdsCatalogues(beside)) return beside;
    }
#endif
    return VELMORA_LOCALEDIR;
}

// The "Language:" of the catalogue in use, or nothing when none was found.
std::string catalogueLanguage() {
    // The catalogue's header is what the empty text translates to.
    static const char* const kHeader = "";
    const std::string_view header = ::dgettext(kDomain, kHeader);
    const std::string_view key = "Language: ";
    const auto at = header.find(key);
    if (at == std::string_view::npos) return {};
    const auto end = header.find('\n', at);
    return std::string(header.substr(at + key.size(), end - at - key.size()));
}

void useNumbersOf(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale, status);
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return;
    std::string decimal, grouping;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(decimal);
    symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(grouping);
    if (!decimal.empty()) spoken().decimal = decimal;
    if (!grouping.empty()) spoken().grouping = grouping;
}

}  // namespace

void speakUserLanguage() {
    std::string locale = environment("LC_ALL");
    if (locale.empty()) locale = environment("LC_MESSAGES");
    if (locale.empty()) locale = environment("LANG");
    const char* chosen = std::setlocale(LC_MESSAGES, "");
    // The catalogue is looked for only under a locale other than C: where the
    // user's locale is not installed on this system, or none is set but
    // LANGUAGE names languages, the language is still the one asked for.
    if (!chosen || isPlainC(chosen)) {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        if (environment("LANGUAGE").empty() && !isPlainC(withoutCodeset(locale)))
            ::setenv("LANGUAGE", withoutCodeset(locale).c_str(), 1);
    }
    ::bindtextdomain(kDomain, catalogueFolder().c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");

    // Numbers and dates as the language spoken writes them; its region where
    // the locale names one of the same language.
    std::string language = catalogueLanguage();
    spoken().translation = !language.empty() && !language.starts_with("en");
    const std::string region = withoutCodeset(locale);
    if (language.empty()) {
        // English texts: an English locale's dates, else the plain ones.
        language = region.starts_with("en") ? region : "en_US_POSIX";
    } else if (region.starts_with(language + "_")) {
        language = region;
    }
    useNumbersOf(icu::Locale(language.c_str()));
    spoken().userLanguage = true;
}

void speakEnglish() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
    spoken().userLanguage = false;
    spoken().translation = false;
    spoken().plainNumbers = true;
}

bool speaksUserLanguage() { return spoken().userLanguage; }
bool speaksTranslation() { return spoken().translation; }
bool writesPlainNumbers() { return spoken().plainNumbers; }

const char* translated(const char* text) {
    if (!text || !*text) return text ? text : "";
    const char* out = ::dgettext(kDomain, text);
    if (out != text) return out;
    // Untranslated: the English, without its context.
    const char* context = std::strchr(text, '\004');
    return context ? context + 1 : text;
}

const char* translatedCount(const char* one, const char* other, std::uint64_t count) {
    return ::dngettext(kDomain, one, other, static_cast<unsigned long>(count));
}

const std::string& decimalSeparator() { return spoken().decimal; }
const std::string& groupingSeparator() { return spoken().grouping; }

}  // namespace velmora
