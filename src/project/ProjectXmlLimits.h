#pragma once

#include <QByteArray>
#include <QString>

// A project file comes from anywhere (an import, a mail, a damaged disk), so reading one must cost
// time and memory in proportion to its size. Qt's stream reader compares each attribute of an element
// with all earlier ones (one element with 40,000 attributes takes 10 s) and keeps every namespace
// declaration in scope, so a file is first checked here, in one pass over its bytes, against limits no
// real project comes near.
class ProjectXmlLimits
{
public:
    static constexpr qint64 maxFileSize = 64 * 1024 * 1024;
    static constexpr int maxAttributesPerElement = 256;
    static constexpr int maxDepth = 32;
    static constexpr int maxNamespaceDeclarations = 64; // in the whole file

    // True when `xml` keeps within the limits; otherwise false with the reason in `why`. The check
    // only counts: whether the text is well-formed XML is the reader's to say.
    static bool check(const QByteArray &xml, QString *why = nullptr);
};
