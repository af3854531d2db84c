// Exchange of the table with the converter. For now only the RAM upload; the identity query,
// the table read and the EEPROM write join it here.
#include <exception>

#include "link/Errors.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr char kCmdRamUpload = 't';

}  // namespace

// "t" and the 392 low bytes of Tab1; no reply. Sent also while the telemetry thread streams:
// the purge drops frames in flight, which the thread resynchronises over.
void Table::UploadToRam() {
    if (!Link || !Link->Opened) return;
    try {
        Link->ClearInOut();
        Link->ClearOut();
        Link->Write(&kCmdRamUpload, 1);
        ReadParams(1);
        const QByteArray bytes = BlockToBytes(Tab1);
        Link->ClearOut();
        Link->Write(bytes.constData(), static_cast<int32_t>(bytes.size()));
    } catch (const ELinkStatus& status) {
        Link->ReportLinkStatus(status.Status, {0, kTableSize});
    } catch (const std::exception& e) {
        Link->ReportPortError(e);
    }
}
