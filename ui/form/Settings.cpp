#include "Settings.h"

#include <QFile>
#include <QSaveFile>

namespace ui {

namespace {

QString readLine(QFile& file) {
    QByteArray line = file.readLine();  // no length limit
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

}  // namespace

FolderSettings readSettings(const QString& path) {
    FolderSettings settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return settings;
    // A file saved by an editor that marks UTF-8 must not put the mark into the folder.
    if (file.peek(3) == QByteArray("\xEF\xBB\xBF")) file.read(3);
    settings.importFolder = readLine(file);
    settings.exportFolder = readLine(file);
    return settings;
}

bool writeSettings(const QString& path, const FolderSettings& settings) {
    QSaveFile file(path);
    // A folder where no new file can be made may still hold a writable settings file.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = settings.importFolder.toUtf8() + "\r\n" + settings.exportFolder.toUtf8() + "\r\n";
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace ui
