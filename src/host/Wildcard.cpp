/*
 * Matches file names against a case-folded pattern. The constructor decides once whether the
 * pattern matches every name or has no wildcards, so matches() answers those cases without
 * scanning.
 */
#include "host/Wildcard.h"

namespace carvelo {

Wildcard::Wildcard(const QString& pattern) : m_pattern(pattern.toCaseFolded()) {
    // Tested on the raw pattern, so "*.*" also matches names without a dot.
    m_matchAll =
        pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
    m_hasWildcards = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
}

bool Wildcard::matches(const QString& rawName) const {
    if (m_matchAll)
        return true;
    const QString name = rawName.toCaseFolded();
    if (!m_hasWildcards)
        return name == m_pattern;
    // Iterative glob with backtracking to the last star.
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < m_pattern.size() && (m_pattern[p] == QLatin1Char('?') || m_pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < m_pattern.size() && m_pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            // The last star swallows one more character: "a*c" on "abxc" retries from n=2, then
            // n=3, where "c" matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (p < m_pattern.size() && m_pattern[p] == QLatin1Char('*'))
        ++p;
    return p == m_pattern.size();
}

} // namespace carvelo
