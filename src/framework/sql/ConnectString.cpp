// Connection-string values: when a value needs braces, and how a '}' in it
// is written.
#include "framework/sql/ConnectString.h"

#include <cstring>
#include <string>

CString FormatConnectStringValue(const char* value)
{
    const std::string text = value ? value : "";
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    const bool needsBraces = text.find_first_of(";{}=") != std::string::npos ||
                             (!text.empty() && (isBlank(text.front()) || isBlank(text.back())));
    if (!needsBraces)
        return CString(text);
    std::string out = "{";
    for (char c : text) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return CString(out + "}");
}

namespace {

bool IsKeyBoundary(const std::string& s, size_t at)
{
    if (at == 0)
        return true;
    const char c = s[at - 1];
    return c == ' ' || c == '\t' || c == ';' || c == '&' || c == '?' || c == '\n';
}

// End of the value that starts at `at`: a quoted value up to its closing
// quote (\' and '' inside), a braced one up to its '}' ('}}' inside), a plain
// one up to ';' in a "KEY=value;" string (blanks before the ';' left out),
// else up to a blank or '&'.
size_t ValueEnd(const std::string& s, size_t at)
{
    if (at < s.size() && s[at] == '\'') {
        size_t i = at + 1;
        while (i < s.size()) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                i += 2;
            } else if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    i += 2;
                    continue;
                }
                return i + 1;
            } else {
                ++i;
            }
        }
        return s.size();
    }
    if (at < s.size() && s[at] == '{') {
        size_t i = at + 1;
        while (i < s.size()) {
            if (s[i] == '}') {
                if (i + 1 < s.size() && s[i + 1] == '}') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return s.size();
    }
    size_t i = at;
    if (s.find(';') != std::string::npos) {
        while (i < s.size() && s[i] != ';')
            ++i;
        while (i > at && (s[i - 1] == ' ' || s[i - 1] == '\t'))
            --i;
        return i;
    }
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '&')
        ++i;
    return i;
}

} // namespace

CString MaskConnectPassword(const CString& connect)
{
    std::string s = connect.Str();
    std::string lower = s;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // A URI's user information: scheme://user:password@host
    if (const size_t scheme = lower.find("://"); scheme != std::string::npos) {
        const size_t start = scheme + 3;
        const size_t end = s.find_first_of("/?", start);
        const size_t at = s.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at > start && (end == std::string::npos || at < end)) {
            const size_t colon = s.find(':', start);
            if (colon != std::string::npos && colon < at) {
                s.replace(colon + 1, at - colon - 1, "***");
                lower.replace(colon + 1, at - colon - 1, "***");
            }
        }
    }
    for (const char* key : {"password", "pwd"}) {
        const size_t keyLength = std::strlen(key);
        size_t from = 0;
        while ((from = lower.find(key, from)) != std::string::npos) {
            size_t i = from + keyLength;
            if (!IsKeyBoundary(lower, from)) {
                from = i;
                continue;
            }
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            if (i >= s.size() || s[i] != '=') {
                from = i;
                continue;
            }
            ++i;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            const size_t end = ValueEnd(s, i);
            if (end == i) {
                from = i; // an empty password hides nothing
                continue;
            }
            s.replace(i, end - i, "***");
            lower.replace(i, end - i, "***");
            from = i + 3;
        }
    }
    return CString(s);
}
