#include "Settings.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "store/Cp1251.h"

namespace ui {

namespace {

QByteArray takeLine(const QByteArray& text, qsizetype& from) {
    if (from >= text.size()) return {};
    qsizetype end = text.indexOf('\n', from);
    if (end < 0) end = text.size();
    QByteArray line = text.mid(from, end - from);
    from = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

QString decode(const QByteArray& line, SettingsEncoding encoding) {
    if (encoding == SettingsEncoding::Utf8) return QString::fromUtf8(line);
    return QString::fromStdString(store::cp1251ToUtf8(std::string_view(line.constData(), line.size())));
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString ignored = decoder(bytes);
    return !decoder.hasError();
}

QByteArray encode(const FolderSettings& settings) {
    const QByteArray importText = settings.importFolder.toUtf8(), exportText = settings.exportFolder.toUtf8();
    auto cp1251 = [](const QByteArray& utf8) {
        return QByteArray::fromStdString(store::utf8ToCp1251(std::string_view(utf8.constData(), utf8.size())));
    };
    auto holds = [](const QByteArray& utf8) {
        return store::cp1251Holds(std::string_view(utf8.constData(), utf8.size()));
    };
    // Digits and spaces only: the same bytes in either encoding.
    const QByteArray place = settings.reportsWindow.isEmpty() ? QByteArray() : settings.reportsWindow.toLatin1() + "\r\n";
    // A folder the code page cannot hold is kept whole in UTF-8 rather than spelled with '?'.
    if (settings.encoding == SettingsEncoding::Windows1251 && holds(importText) && holds(exportText))
        return cp1251(importText) + "\r\n" + cp1251(exportText) + "\r\n" + place;
    return importText + "\r\n" + exportText + "\r\n" + place;
}

}  // namespace

FolderSettings readSettings(const QString& path) {
    FolderSettings settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return settings;
    QByteArray text = file.readAll();
    // A file saved by an editor that marks UTF-8 must not put the mark into the folder.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    settings.encoding = isUtf8(text) ? SettingsEncoding::Utf8 : SettingsEncoding::Windows1251;
    qsizetype at = 0;
    settings.importFolder = decode(takeLine(text, at), settings.encoding);
    settings.exportFolder = decode(takeLine(text, at), settings.encoding);
    settings.reportsWindow = decode(takeLine(text, at), settings.encoding);
    return settings;
}

bool rewriteInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
    const qint64 oldSize = file.size();
    // The part beyond the old end first: when there is no room for it, nothing old was overwritten.
    if (bytes.size() > oldSize) {
        if (!file.seek(oldSize) ||
            file.write(bytes.constData() + oldSize, bytes.size() - oldSize) != bytes.size() - oldSize) {
            file.resize(oldSize);
            return false;
        }
    }
    const qint64 head = std::min<qint64>(oldSize, bytes.size());
    if (!file.seek(0) || file.write(bytes.constData(), head) != head) return false;
    return file.resize(bytes.size()) && file.flush();
}

bool writeSettings(const QString& path, const FolderSettings& settings) {
    const QByteArray text = encode(settings);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A folder where no new file can be made may still hold a writable settings file.
        return QFile::exists(path) && rewriteInPlace(path, text);
    }
    // Every write is checked where it happens: a buffered write that fails at the commit (a full
    // disk) would otherwise put an empty file in place of the old one.
    if (file.write(text) != text.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace ui
