#pragma once

#include <QString>

namespace carvelo {

// File-name patterns matched the way the lettered-drive platform matches them: letter case is
// ignored, "*" matches any run of characters, "?" one character, and "*.*" matches every name,
// with or without a dot.
class Wildcard {
public:
    explicit Wildcard(const QString& pattern);
    bool matches(const QString& name) const;
    bool hasWildcards() const { return m_hasWildcards; }

private:
    QString m_pattern;
    bool m_matchAll = false;
    bool m_hasWildcards = false;
};

} // namespace carvelo
