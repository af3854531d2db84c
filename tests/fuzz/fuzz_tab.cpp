// ".tab" files: every length loads the form its size names, the load adds one history snapshot,
// and a save followed by a load into the other block gives the same block.
#include <QFile>
#include <algorithm>
#include <array>
#include <vector>

#include "FuzzSupport.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

// The block a file of n bytes gives: codes, then parameters, then signed correction cells.
std::vector<int> ReferenceBlock(const uint8_t* data, size_t size) {
    const size_t n = std::min<size_t>(size, 600);
    std::vector<int> block(kTableSize, 0);
    for (size_t i = 0; i < std::min<size_t>(n, kTableSize); ++i)
        block[i] = i >= kIatAt ? static_cast<int8_t>(data[i]) : data[i];
    if (n < kTableSize || n == 512) std::fill(block.begin() + kIatAt, block.end(), 0);
    if (n < 257) {
        constexpr std::array<int, 8> kDefaults = {4, 5, 128, 64, 128, 128, 128, 255};
        std::copy(kDefaults.begin(), kDefaults.end(), block.begin() + kParamsAt);
    }
    return block;
}

}  // namespace

void MakeSeeds(const QString& dir) {
    Table table(nullptr);
    table.SetDefaultParams(1);
    table.SaveTabFile(dir + "/defaults.tab", 1);
    for (int i = 0; i < kCodes; ++i) table.Tab1[i] = 255 - i;
    for (int k = 0; k < 128; ++k) table.Tab1[kIatAt + k] = k % 61 - 30;
    table.SaveTabFile(dir + "/cells.tab", 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString in = ScratchPath("in.tab");
    const QString out = ScratchPath("out.tab");
    WriteFileBytes(in,
                   QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::vector<int> expected = ReferenceBlock(data, size);

    Table table(nullptr);
    table.LoadTabFile(in, 1);
    FUZZ_CHECK(TakeShownMessages() == 0);
    FUZZ_CHECK(table.Tab1 == expected);
    FUZZ_CHECK(table.HistoryCount == 1 && table.History.size() == 1);

    QFile::remove(out);
    table.SaveTabFile(out, 1);
    const QByteArray saved = ReadFileBytes(out);
    FUZZ_CHECK(saved.size() == kTableSize);
    table.LoadTabFile(out, 2);
    FUZZ_CHECK(TakeShownMessages() == 0);
    FUZZ_CHECK(table.Tab2 == expected);
    FUZZ_CHECK(table.HistoryCount == 2 && table.HistoryIndex == 1);
    return 0;
}
