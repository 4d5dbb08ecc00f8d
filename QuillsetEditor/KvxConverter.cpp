/*
 * Converts an old drawing stream into a package with one sheet. Convert checks the input's header
 * and the output option, then the local convert builds the sheet, has process_stream read the
 * drawing into it, places the result on the paper and writes the package. Conversion_State carries
 * the extents, resources and paths between these steps, so their order matters. Temporary files
 * are recorded in one process-wide list, which Convert empties at the end while it still holds the
 * conversion lock.
 */
#include "QuillsetEditor/KvxConverter.h"

#include "QuillsetEditor/KvxConverterState.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/File.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/writer/PackageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace KvxConverter {

using KVXCore::KVXString;

namespace {

// Whole conversions, one at a time.
std::mutex& conversion_lock()
{
    static std::mutex lock;
    return lock;
}

// The temporary files of the conversion under way.
std::vector<std::string>& temporary_files()
{
    // The list has no lock of its own: the one Convert holds is what orders access to it. Code
    // that calls GetTempFile or DeleteTempFiles directly must not overlap a running conversion,
    // whose files are in the same list.
    static std::vector<std::string> files;
    return files;
}

std::string temporary_folder()
{
    const char* folder = std::getenv("TMPDIR");
    struct stat status;
    // TMPDIR counts only when it is an absolute path to an existing directory; otherwise /tmp is
    // used.
    if (folder && folder[0] == '/' && stat(folder, &status) == 0 && S_ISDIR(status.st_mode))
        return folder;
    return "/tmp";
}

// The text after the last slash or backslash.
std::string file_name(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char kVendor[] = "Quorvex, Inc.";
const char kInterfaceHref[] = "http://www.quorvex.com/viewers";
const char kInterfaceId[] = "5B8F3C2E-7A41-4D0B-9E6C-2F1A8D4B7C30";

// Holds the sheet while the writer writes it. Bytes attached to its
// resources stay ours until the writer takes them: a failed write leaves
// them to be deleted here.
struct Sheet_Owner : KVXCore::KVXOwner {
    KVXToolkit::KVXSection* section = nullptr;
    ~Sheet_Owner() override
    {
        if (!section)
            return;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
            section->getResourcesByHREF());
        // The streams go before the section, because the walk over the resources needs the section
        // alive. Deleting a null stream does nothing.
        for (; resources && resources->valid(); resources->next())
            delete resources->value()->getInputStream(false);
        delete section;
    }
};

// The converted stream's bytes, read into memory for the package.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open the converted stream", "KvxConverter::CKvxConverter::Convert");
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The source copied beside the temporary files, for a package written
// over its own source.
HRESULT copy_source(const std::string& source, std::string& copy)
{
    // GetTempFile has already created and recorded the copy, so DeleteTempFiles removes it even
    // when the copying fails.
    copy = CKvxConverter::GetTempFile("QWV");
    FILE* in = std::fopen(source.c_str(), "rb");
    FILE* out = in ? std::fopen(copy.c_str(), "wb") : nullptr;
    if (!in || !out) {
        if (in)
            std::fclose(in);
        return CKvxConverter::kCannotOpenFile;
    }
    char buffer[4096];
    size_t got;
    bool written = true;
    // After a failed write the loop reads on to the end but writes no more, and written stays
    // false.
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        written = written && std::fwrite(buffer, 1, got, out) == got;
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the copy.
    // It is tested first so that the file is closed in every case.
    if (std::fclose(out) != 0 || !written || failed)
        return CKvxConverter::kCannotOpenFile;
    return S_OK;
}

// Scales the drawing into the printable area with a tenth as margin and
// centres it there.
void size_and_place(Conversion_State& state)
{
    // Widened to double before subtracting, since the distance between two 32-bit coordinates may
    // not fit in 32 bits.
    double dx = std::fabs(double(state.max.x) - double(state.min.x));
    double dy = std::fabs(double(state.max.y) - double(state.min.y));
    double sx = 1, sy = 1;
    double clip[4] = {0, 0, 0, 0};
    if (!state.plot_info_seen) {
        // Orientation 0 chooses landscape only for a drawing wider than it is tall, so a square
        // one goes on portrait paper.
        bool landscape = state.orientation == 0 ? dx > dy : state.orientation == 1;
        double width = state.metric_paper ? (landscape ? 297 : 210) : (landscape ? 11 : 8.5);
        double height = state.metric_paper ? (landscape ? 210 : 297) : (landscape ? 8.5 : 11);
        // On paper 11 wide, a drawing 1000 wide gets 11 / 1100 = 0.01 and covers 10 units, leaving
        // 0.5 on each side. A drawing without extent in a direction gets 1 there, which avoids
        // dividing by zero.
        sx = dx != 0 ? width / (1.1 * dx) : 1;
        sy = dy != 0 ? height / (1.1 * dy) : 1;
        clip[2] = width;
        clip[3] = height;
        KVXToolkit::KVXPaper paper(width, height, state.metric_paper ? 0 : 1, state.background, clip, 0);
        state.section->setPaper(&paper);
    } else {
        // Once plot information has been seen, the scale comes from the transform already on the
        // graphics resource and the area from the sheet's paper. Without a paper the clip stays
        // zero and the drawing is centred on the origin.
        sx = state.graphics->transform()[0];
        sy = state.graphics->transform()[5];
        if (const KVXToolkit::KVXPaper* paper = state.section->paper())
            std::memcpy(clip, paper->clip(), sizeof clip);
    }
    // The smaller scale serves both axes, so the proportions are kept and the drawing fits in both
    // directions.
    double s = sx < sy ? sx : sy;
    double cx = (double(state.max.x) + double(state.min.x)) / 2;
    double cy = (double(state.max.y) + double(state.min.y)) / 2;
    double tx = (clip[2] + clip[0]) / 2 - s * cx;
    double ty = (clip[3] + clip[1]) / 2 - s * cy;
    state.scale = s;
    state.translate_x = tx;
    state.translate_y = ty;
    // The translation sits in elements 12 and 13. With s = 0.01, x from 0 to 1000 and a clip from
    // 0 to 11, tx is 5.5 - 5 = 0.5, and the extents run from 0.5 to 10.5.
    const double transform[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    const double extents[4] = {s * state.min.x + tx, s * state.min.y + ty, s * state.max.x + tx, s * state.max.y + ty};
    state.graphics->setGraphicAttributes(transform, extents, nullptr, true, 0, 0, 0);

    // Markups follow the drawing onto the paper.
    for (size_t i = state.markups.size(); i-- > 0;) {
        KVXToolkit::KVXGraphicResource* markup = state.markups[i];
        double t[16];
        std::memcpy(t, markup->transform(), sizeof t);
        // Only a markup with an x scale of exactly 1 is scaled, its offset included; others are
        // just moved. Scaling must come before the shift, or tx would be scaled a second time:
        // with s = 0.01 and tx = 0.5, an offset of 200 becomes 2 and then 2.5, for a clip starting
        // at 0.
        if (t[0] == 1) {
            t[0] *= s;
            t[5] *= s;
            t[12] *= s;
            t[13] *= s;
        }
        t[12] = tx - clip[0] + t[12];
        t[13] = ty - clip[1] + t[13];
        markup->setGraphicAttributes(t, nullptr, nullptr, true, 0, 0, 0);
    }
    // Only the pointers are dropped; the sheet still holds the resources.
    state.markups.clear();
}

// Returns an error code only when the in-place copy fails. Other failures reported here leave as
// exceptions, which Convert turns into E_FAIL.
HRESULT convert(Conversion_State& state, const std::string& source, const std::string& package,
                const std::string& sheet, const KVXString& password)
{
    // The converted stream is named after the source.
    std::string stem = file_name(source);
    // Only the last extension goes: "plan.v2.kvx" gives "plan.v2".
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    state.converted_path = CKvxConverter::GetTempFile(stem, ".y2d");

    std::string reading = source;
    if (package == source) {
        HRESULT copied = copy_source(source, reading);
        if (copied != S_OK)
            return copied;
    }

    KVXToolkit::KVXPackageWriter writer{KVXCore::KVXFile(KVXString(package.c_str())), password, nullptr};
    writer.addInterface(new KVXToolkit::KVXInterface(KVXString("Data"), KVXString(kInterfaceHref),
                                                     KVXString(kInterfaceId)));
    KVXString sheet_name(sheet.c_str());
    KVXToolkit::KVXSource origin(KVXString(file_name(reading).c_str()), sheet_name,
                                 KVXString(state.product_name.c_str()));
    // Declared after the writer and therefore destroyed before it, so on every way out the section
    // is released while the writer still exists.
    Sheet_Owner owner;
    state.section = new KVXToolkit::KVXEPlotSection(sheet_name, sheet_name, 1.0, origin, state.background, nullptr);
    owner.section = state.section;
    state.section->own(&owner);
    state.graphics = new KVXToolkit::KVXGraphicResource(sheet_name, KVXString(u"2d streaming graphics"),
                                                       KVXString("application/x-y2d"), KVXString(), KVXString(),
                                                       KVXString(), KVXString());
    // Holds the graphics resource until addResource takes it over, so an exception while reading
    // or placing does not leak it. state.graphics remains a plain pointer for the steps in
    // between.
    std::unique_ptr<KVXToolkit::KVXGraphicResource> graphics(state.graphics);

    // Must run before size_and_place, which needs the extents, paper settings and markups gathered
    // here, and before file_bytes reads the converted stream.
    process_stream(state, reading);
    size_and_place(state);
    state.section->addProperty(new KVXToolkit::KVXProperty(KVXString("_CompleteTransform"), KVXString("true"),
                                                           KVXString("hidden"), KVXString(), KVXString()),
                               true);

    // Kept in this scope so that the bytes outlive the call to write below.
    std::string bytes = file_bytes(state.converted_path);
    graphics->attachInputStream(new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size()), int32_t(bytes.size()));
    state.section->addResource(graphics.release(), true, true, true, nullptr);
    writer.addSection(state.section);
    writer.write(KVXString(kVendor), KVXString(state.product_name.c_str()), KVXString(), KVXString(kVendor),
                 KVXString(), 9);
    return S_OK;
}

} // namespace

std::string CKvxConverter::GetTempFile(const std::string& prefix, const std::string& suffix)
{
    std::string name = prefix;
    // Together with file_name below, this reduces the prefix to a bare name, so the file always
    // lands in the temporary folder.
    if (!name.empty() && name[0] == '\\')
        name.erase(0, 1);
    // Created at once and private, never named first and opened later.
    std::string path = temporary_folder() + "/" + file_name(name) + "XXXXXX" + suffix;
    std::vector<char> pattern(path.begin(), path.end());
    pattern.push_back('\0');
    // mkstemps replaces the six X's in place, hence the writable, zero-terminated copy. The suffix
    // length tells it where they end: 4 for "/tmp/planXXXXXX.y2d".
    int fd = mkstemps(pattern.data(), int(suffix.size()));
    if (fd < 0)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"Failed to create a temporary file",
                  "KvxConverter::CKvxConverter::GetTempFile");
    close(fd);
    temporary_files().push_back(pattern.data());
    return pattern.data();
}

void CKvxConverter::DeleteTempFiles()
{
    std::vector<std::string>& files = temporary_files();
    while (!files.empty()) {
        const std::string& path = files.back();
        // A file that is already gone is not reported. The entry is dropped either way, so the
        // loop ends and a file that cannot be deleted is not tried again.
        if (std::remove(path.c_str()) != 0 && access(path.c_str(), F_OK) == 0)
            std::printf("Unable to delete file \"%s\"\n", path.c_str());
        files.pop_back();
    }
}

int32_t CKvxConverter::IdentifyInput(const std::string& path)
{
    uint8_t header[KVXToolkit::KVXPackageReader::kHeaderBytes];
    // Opened without waiting: a FIFO or a device holds no header to read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 5;
    struct stat status;
    // Anything but a regular file gives -1 and so fails the length test below, like a read error
    // or a short file. Asking fstat about the open descriptor ensures that the file checked is the
    // file read.
    ssize_t got = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? ::pread(fd, header, sizeof header, 0) : -1;
    ::close(fd);
    if (got != ssize_t(sizeof header))
        return 5;
    KVXToolkit::KVXPackageReader::tHeaderInfo info;
    KVXToolkit::KVXPackageReader::identifyHeader(header, info);
    return info.type;
}

std::string CKvxConverter::FormatGuid(const uint8_t b[16])
{
    char text[40];
    // Bytes 00 to 0F give "{03020100-0504-0706-0809-0A0B0C0D0E0F}". The top bytes are made
    // unsigned before the shift by 24, which could otherwise run into the sign bit of an int. The
    // text takes 38 characters and a terminator.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}",
                  unsigned(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24), unsigned(b[4] | b[5] << 8),
                  unsigned(b[6] | b[7] << 8), unsigned(b[8] << 8 | b[9]), unsigned(b[10] << 8 | b[11]),
                  unsigned(uint32_t(b[12]) << 24 | b[13] << 16 | b[14] << 8 | b[15]));
    return text;
}

std::string CKvxConverter::FormatTime(int64_t seconds)
{
    // localtime_r need not set the timezone variable used below, so tzset is called first.
    tzset();
    time_t value = time_t(seconds);
    struct tm local;
    if (!localtime_r(&value, &local))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string result = text;
    // The zone's standard offset, daylight saving left out.
    long west = timezone;
    if (west == 0)
        return result + "Z";
    // timezone counts seconds west of UTC, so the sign is turned round. An offset of 19800 gives
    // "+05:30"; for -12600 the remainder is negative too, and labs makes the result "-03:30".
    long east = -west;
    std::snprintf(text, sizeof text, "%+03ld:%02ld", east / 3600, std::labs(east % 3600) / 60);
    return result + text;
}

void CKvxConverter::FlattenTransform(double m[16])
{
    double a = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    double b = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
    // The column lengths a and b are the scales free of rotation. When a diagonal element is off
    // by more than a thousandth, as with a rotation, strong shear or mirroring, the matrix is
    // rebuilt as a positive scale. A quarter turn at scale 2 has m[0] = 0 and m[4] = -2 or 2, so x
    // becomes 2.
    if (std::fabs(a - m[0]) > 0.001 * a || std::fabs(b - m[5]) > 0.001 * b) {
        auto closest = [](double target, double first, double second, double third) {
            double pick = first;
            for (double candidate : {second, third})
                if (std::fabs(std::fabs(candidate) - target) < std::fabs(std::fabs(pick) - target))
                    pick = candidate;
            return std::fabs(pick);
        };
        double x = closest(a, m[0], m[4], m[8]);
        double y = closest(b, m[1], m[5], m[9]);
        // Stops at 12 so that the translation in the last row survives.
        for (int i = 0; i < 12; ++i)
            m[i] = 0;
        m[0] = x;
        m[5] = y;
        m[10] = 1;
    }
    // Clears whatever involves z. The shear terms m[1] and m[4] are left out, so small ones
    // survive when the matrix was not rebuilt.
    m[2] = m[3] = m[6] = m[7] = m[8] = m[9] = m[11] = m[14] = 0;
    m[10] = 1;
    if (m[15] == 0)
        m[15] = 1;
}

HRESULT CKvxConverter::Convert(const KVXString& sourcePath, const KVXString& packagePath,
                               const KVXString& sheetNamePath, const KVXString& options, const KVXString& password)
{
    // Held to the end of the call, because the DeleteTempFiles below empties the whole shared list
    // and would take another conversion's files with it.
    std::lock_guard<std::mutex> hold(conversion_lock());
    std::string source = sourcePath.toUTF8<std::string>();
    std::string package = packagePath.toUTF8<std::string>();
    std::string mode = options.toUTF8<std::string>();
    int32_t type = IdentifyInput(source);
    if (type != 3 && type != 2) {
        std::printf("The input file is not a kvx of version 0.55 or less!\n");
        return E_FAIL;
    }
    // Lives outside the try block so that finish_markup_streams can still reach an open stream
    // after an exception.
    Conversion_State state;
    if (mode == "/a" || mode == "/A") {
        state.mode = 0;
    } else if (mode == "/c" || mode == "/C") {
        state.mode = 1;
    } else if (mode == "/b" || mode == "/B") {
        state.mode = 2;
    } else {
        std::printf("Format not supported!\n");
        return E_FAIL;
    }
    HRESULT result = E_FAIL;
    try {
        result = convert(state, source, package, file_name(sheetNamePath.toUTF8<std::string>()), password);
    } catch (...) {
        result = E_FAIL;
    }
    // Comes before the deletion so that the markup stream is closed before its file is removed.
    // The sheet was held by locals of convert and is gone by now, so state.section must not be
    // followed here.
    finish_markup_streams(state);
    // A conversion leaves none of its temporary files behind, failed or not.
    DeleteTempFiles();
    return result;
}

} // namespace KvxConverter
