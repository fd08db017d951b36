/*
 * Walks forward through the bytes from one '<' to the next, counting open elements, attributes and
 * namespace declarations, and stops at the first count above its limit. Comments, CDATA sections
 * and processing instructions are skipped, so markup-like text inside them is not counted. Input
 * that breaks off in the middle of a construct just ends the scan.
 */
#include "project/ProjectXmlLimits.h"

#include <algorithm>
#include <cstring>

namespace {

// Returns false in every case, so a refusal is a single return statement in check(); a null `why`
// drops the reason.
bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool ProjectXmlLimits::check(const QByteArray &xml, QString *why)
{
    if (xml.size() > maxFileSize)
        return refuse(why, QStringLiteral("file larger than %1 bytes").arg(maxFileSize));

    const char *p = xml.constData();
    const char *const end = p + xml.size();
    // Moves past the first occurrence of `marker` at or after `from`, or to the end.
    const auto skipPast = [end](const char *from, const QByteArray &marker) {
        const char *found = std::search(from, end, marker.constData(), marker.constData() + marker.size());
        return found == end ? end : found + marker.size();
    };

    int depth = 0;
    int namespaceDeclarations = 0;
    while (p < end) {
        p = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        ++p;
        if (p == end)
            break;
        if (*p == '?') {
            p = skipPast(p, QByteArrayLiteral("?>"));
        } else if (*p == '!') {
            // `p` stands on the '!', so three bytes are needed for "!--" and eight for "![CDATA[";
            // testing the length first keeps the comparisons inside the data.
            if (end - p >= 3 && p[1] == '-' && p[2] == '-') {
                p = skipPast(p + 3, QByteArrayLiteral("-->"));
            } else if (end - p >= 8 && qstrncmp(p, "![CDATA[", 8) == 0) {
                p = skipPast(p + 8, QByteArrayLiteral("]]>"));
            } else {
                // A document type declaration: its internal subset in brackets may hold quoted
                // text and nested declarations; it ends at the first '>' outside both.
                char quote = 0;
                int brackets = 0;
                for (; p < end; ++p) {
                    if (quote) {
                        if (*p == quote)
                            quote = 0;
                    } else if (*p == '"' || *p == '\'') {
                        quote = *p;
                    } else if (*p == '[') {
                        ++brackets;
                    } else if (*p == ']') {
                        --brackets;
                    } else if (*p == '>' && brackets <= 0) {
                        ++p;
                        break;
                    }
                }
            }
        } else if (*p == '/') {
            --depth;
            p = static_cast<const char *>(memchr(p, '>', size_t(end - p)));
            if (!p)
                break;
            ++p;
        } else {
            // A start tag: every '=' outside quotes begins an attribute's value.
            int attributes = 0;
            char quote = 0;
            // Trails `p` by one byte. Both are equal at the first byte of the tag, which keeps an
            // element whose own name starts with "xmlns" from counting as a declaration; at the
            // closing '>' it shows whether the tag ended in '/'.
            const char *last = p;
            for (; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == 'x' && end - p >= 5 && qstrncmp(p, "xmlns", 5) == 0 && p > last
                           && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n' || p[-1] == '\r')) {
                    // Counts over the whole file and is not reset for each element: the 64th
                    // declaration passes, the 65th is refused.
                    if (++namespaceDeclarations > maxNamespaceDeclarations)
                        return refuse(why, QStringLiteral("more than %1 namespace declarations")
                                               .arg(maxNamespaceDeclarations));
                } else if (*p == '=') {
                    // Starts from zero in each tag; 256 attributes pass and the 257th is refused.
                    if (++attributes > maxAttributesPerElement)
                        return refuse(why, QStringLiteral("an element with more than %1 attributes")
                                               .arg(maxAttributesPerElement));
                } else if (*p == '>') {
                    break;
                }
                last = p;
            }
            if (p < end) {
                // "<a/>" closes itself and leaves the depth alone. With 32 elements open, one more
                // start tag makes the depth 33 and is refused.
                if (*last != '/' && ++depth > maxDepth)
                    return refuse(why, QStringLiteral("elements nested deeper than %1").arg(maxDepth));
                ++p;
            }
        }
    }
    return true;
}
