/*
 * Reads a skin style sheet, checks it, sorts its rules into window rules and control rules, and
 * puts them on a window. LoadSkin reads the file through FileQueries and hands the bytes to parse.
 * parse walks the text one character at a time and passes each finished rule to addRule, which
 * sorts its selectors with selectsWindow. LoadSkin then rewrites relative url() targets against
 * the skin's folder. ApplyWindow appends the stored rules to style sheets according to the
 * options, frame and controls settings, so those must be set before it is called.
 */
#include "shell/SkinEngine.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace carvelo {

namespace {

// Splits a selector list at its top-level commas (not inside strings, brackets or parentheses).
QStringList splitSelectors(const QString& list) {
    QStringList selectors;
    QString current;
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        // Inside a quoted string every character is copied, commas and brackets included; a
        // backslash also takes the next character, so an escaped quote does not end the string.
        if (!quote.isNull()) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < list.size())
                current += list[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (c == QLatin1Char('[') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(']') || c == QLatin1Char(')'))
            --depth;
        // Only commas outside brackets split: "a[x=\"1,2\"], b" gives "a[x=\"1,2\"]" and "b".
        // simplified() makes an all-space entry empty, and a trailing comma leaves an empty last
        // entry; addRule rejects both.
        if (c == QLatin1Char(',') && depth == 0) {
            selectors.append(current.simplified());
            current.clear();
            continue;
        }
        current += c;
    }
    selectors.append(current.simplified());
    return selectors;
}

bool selectsWindow(const QString& selector) {
    // The $ anchor keeps "#Form1 QLabel" out, so descendant selectors count as control rules,
    // while "QWidget#Form1:!active" matches.
    static const QRegularExpression window(
        QStringLiteral("^(?:[A-Za-z_][A-Za-z0-9_-]*)?#Form1(?::!?[A-Za-z-]+)*$"));
    return window.match(selector).hasMatch();
}

// Pictures named by a relative url() lie beside the skin file.
QString resolveUrls(const QString& rules, const QString& nativeFolder) {
    static const QRegularExpression url(
        QString::fromLatin1(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"\s]*))\s*\))re"));
    QString resolved;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(rules)) {
        // Only one of the three captures (double-quoted, single-quoted, unquoted) can be
        // non-empty, so joining them yields the target.
        const QString target = match.captured(1) + match.captured(2) + match.captured(3);
        const QString full = nativeFolder + QLatin1Char('/') + target;
        // Rooted paths, Qt resource paths (":") and paths that could not be placed inside double
        // quotes are kept as written. For example, url(pic.png) with folder F becomes
        // url("F/pic.png").
        const bool relative = !target.isEmpty() && !target.startsWith(QLatin1Char('/')) &&
                              !target.startsWith(QLatin1Char(':')) &&
                              !full.contains(QLatin1Char('"'));
        // Text between matches is copied unchanged.
        resolved += rules.mid(done, match.capturedStart() - done);
        resolved += relative ? QStringLiteral("url(\"%1\")").arg(full) : match.captured();
        done = match.capturedEnd();
    }
    return resolved + rules.mid(done);
}

// Where the quoted string that starts at `start` ends (just past its closing quote), or -1 when
// it is not closed on its line.
qsizetype stringEnd(const QString& text, qsizetype start) {
    const QChar quote = text[start];
    qsizetype j = start + 1;
    // A backslash skips the character after it. When the backslash is the last character, j passes
    // the end and the result is -1.
    while (j < text.size() && text[j] != quote && text[j] != QLatin1Char('\n'))
        j += text[j] == QLatin1Char('\\') ? 2 : 1;
    return j < text.size() && text[j] == quote ? j + 1 : -1;
}

// Adds one rule, split into the part for the window and the part for its controls; gives the
// reason when its selectors are not acceptable.
const char* addRule(const QString& selectors, const QString& body, SkinEngine::Rules* rules) {
    QStringList windowSelectors;
    QStringList controlSelectors;
    for (const QString& selector : splitSelectors(selectors)) {
        if (selector.isEmpty())
            return "a selector list has an empty entry";
        (selectsWindow(selector) ? windowSelectors : controlSelectors).append(selector);
    }
    // Both groups get the same body. For "#Form1, QLabel" with body "color: red", the window group
    // gets "#Form1 {color: red}" and the control group gets "QLabel {color: red}".
    const QString block = QStringLiteral(" {") + body + QStringLiteral("}\n");
    if (!windowSelectors.isEmpty())
        rules->window += windowSelectors.join(QStringLiteral(", ")) + block;
    if (!controlSelectors.isEmpty())
        rules->controls += controlSelectors.join(QStringLiteral(", ")) + block;
    return nullptr;
}

} // namespace

SkinEngine::SkinEngine(DriveLetters& drives, FileQueries& files)
    : m_drives(drives), m_files(files) {}

bool SkinEngine::LoadSkin(const QString& path, const QString& section) {
    // Clearing the rules first means a failed load leaves the engine unloaded, even if an earlier
    // skin had loaded.
    m_rules.reset();
    QString why;
    if (!section.isEmpty()) {
        why = QStringLiteral("a skin has no sections");
    } else {
        try {
            m_rules = parse(m_files.readSmallFile(path, kMaxBytes), &why);
        } catch (const HostError& error) {
            why = error.description();
        }
    }
    if (m_rules) {
        // The folder ends at the last separator, whether it is a backslash or a slash.
        const QString folder = path.left(
            std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
        const QString nativeFolder = m_drives.toNative(folder);
        m_rules->window = resolveUrls(m_rules->window, nativeFolder);
        m_rules->controls = resolveUrls(m_rules->controls, nativeFolder);
    }
    // The skin is decoration: the window simply keeps its own look.
    if (!m_rules)
        std::fprintf(stderr, "carvelo: skin %s not used: %s\n", qPrintable(path), qPrintable(why));
    return m_rules.has_value();
}

void SkinEngine::ApplyWindow(QWidget& window) const {
    if (!m_rules)
        return;
    const bool ownedWindows = m_options & ApplyToOwnedWindows;
    QString own;
    if (m_applyFrame)
        own += m_rules->window;
    // Set on the window, the control rules cascade to every widget it owns, windows included.
    if (m_applyControls && ownedWindows)
        own += m_rules->controls;
    // Appending keeps any style sheet the window already has.
    if (!own.isEmpty())
        window.setStyleSheet(window.styleSheet() + own);
    // Set on each control instead, they stop at the window's own controls.
    if (m_applyControls && !ownedWindows) {
        // Only direct, non-window children receive the rules; Qt style sheets then cascade to each
        // child's own descendants.
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow())
                child->setStyleSheet(child->styleSheet() + m_rules->controls);
        }
    }
}

std::optional<SkinEngine::Rules> SkinEngine::parse(const QByteArray& data, QString* why) {
    auto fail = [why](const char* reason) -> std::optional<Rules> {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    // parse is public, so it checks the size itself rather than relying on readSmallFile's limit.
    if (data.size() > kMaxBytes)
        return fail("the file is too large");
    if (data.contains('\0'))
        return fail("the file holds NUL characters");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    // The stateless decoder reports invalid UTF-8 through hasError.
    if (decoder.hasError())
        return fail("the file is not UTF-8 text");

    Rules rules;
    int ruleCount = 0;
    bool inBody = false;
    QString selectors; // of the rule being read, comments left out
    QString body;
    // This returns whichever buffer is being filled: the selectors before '{', the body after it.
    auto current = [&]() -> QString& { return inBody ? body : selectors; };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return fail("a comment is not closed");
            // Comments stay in the body for Qt to skip. Between selectors a comment becomes a
            // space, so the words on either side stay apart.
            if (inBody)
                body += text.mid(i, end + 2 - i);
            else
                selectors += QLatin1Char(' ');
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = stringEnd(text, i);
            if (end < 0)
                return fail("a string is not closed");
            // A string is copied whole, so braces and comment markers inside it are not read as
            // structure.
            current() += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('{')) {
            if (inBody)
                return fail("braces are nested");
            if (selectors.trimmed().isEmpty())
                return fail("a rule has no selector");
            // The check trims first, so leading spaces still reveal an at-rule.
            if (selectors.trimmed().startsWith(QLatin1Char('@')))
                return fail("at-rules are not supported");
            inBody = true;
            body.clear();
            ++i;
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (!inBody)
                return fail("a closing brace has no opening one");
            // On success addRule returns null; any text it returns is the reason the rule is
            // rejected.
            if (const char* reason = addRule(selectors, body, &rules))
                return fail(reason);
            ++ruleCount;
            selectors.clear();
            inBody = false;
            ++i;
            continue;
        }
        current() += c;
        ++i;
    }
    // After the last character, an open body, leftover selector text or an empty sheet still
    // rejects the skin.
    if (inBody)
        return fail("a rule is not closed");
    if (!selectors.trimmed().isEmpty())
        return fail("text stands outside any rule");
    if (ruleCount == 0)
        return fail("the file holds no rules");
    return rules;
}

} // namespace carvelo
