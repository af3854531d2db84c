// ".tab" files: one table block as the converter holds it, 392 bytes.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <exception>

#include "common/Messages.h"
#include "common/SaveFile.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr qint64 kMaxTabFileRead = 600;
constexpr int kWideFormSize = 512;  // codes and parameters, but no cells to take

}  // namespace

// Written to a temporary file that replaces the old one only once it is complete.
void Table::SaveTabFile(const QString& path, int block) {
    RunGuarded([&] {
        const QString name = path.endsWith(QStringLiteral(".tab")) ? path : path + ".tab";
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly)) {
            Messages().ShowMessage(QFileInfo::exists(name) ? "Can't delete file before saving"
                                                           : "Tab file save error");
            return;
        }
        ReadParams(block);
        const QByteArray bytes = BlockToBytes(Block(block));
        if (file.write(bytes) != bytes.size() || !CommitSaveFile(file))
            Messages().ShowMessage("Tab file save error");
    });
}

void Table::LoadTabFile(const QString& path, int block) {
    RunGuarded([&] {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) bytes = file.read(kMaxTabFileRead);
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            Messages().ShowMessage(path + "Tab file load error");
            return;
        }
        const int n = static_cast<int>(bytes.size());
        std::vector<int> loaded = BlockFromBytes(bytes);
        if (n < kTableSize || n == kWideFormSize)
            std::fill(loaded.begin() + kIatAt, loaded.end(), 0);
        Block(block) = std::move(loaded);
        if (n <= kParamsAt) SetDefaultParams(block);
        ShowParams(block);
        Redraw();
        file.close();
        PushHistory();
    });
}
