#pragma once

#include <QByteArray>

namespace carvelo {

// Which entries of a source folder a copy takes: every one, or the one of exactly that name
// (bytes as given; the filesystem decides letter case). An entry taken by its name is followed
// if it is a link: the user picked it.
struct SourceNames {
    bool all = true;
    QByteArray name;
    static SourceNames every() { return {}; }
    static SourceNames exactly(const QByteArray& name) { return {false, name}; }
};

} // namespace carvelo
