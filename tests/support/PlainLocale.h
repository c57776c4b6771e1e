// libics saves the name setlocale(LC_ALL, nullptr) returns, sets "C" and restores the saved name; a
// composite name (the toolkit sets one) is freed by that setlocale before it is read back. Tests
// that call libics directly hold the plain "C" locale meanwhile, as the program's image-set class
// does.
#pragma once

#include <clocale>
#include <string>

namespace tevok::test {

class ScopedPlainLocale {
public:
    ScopedPlainLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        std::setlocale(LC_ALL, "C");
    }
    ~ScopedPlainLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    ScopedPlainLocale(const ScopedPlainLocale&) = delete;
    ScopedPlainLocale& operator=(const ScopedPlainLocale&) = delete;

private:
    std::string m_saved;
};

} // namespace tevok::test
