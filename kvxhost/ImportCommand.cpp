/*
 * Turns raster images into the sheets of one new package, or hands a single legacy drawing to a
 * converter that makes the package by itself. run() first checks the inputs and the output path,
 * then looks at the file types to choose between the two ways. For images, one converter, one
 * source and one writer are shared by all files: each file adds its sheets to them, and the
 * package is written once after the last. The first failure ends the command with a CliFailure
 * that names the file.
 */
#include "kvxhost/ImportCommand.h"

#include "host/RegularFile.h"
#include "kvxhost/CommandLine.h"

#include "QuillsetEditor/KvxConverter.h"
#include "QuillsetEditor/raster/Raster2KVX.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace KVXHost {

using KVXCore::KVXString;

namespace {

// A FIFO or a device would block whoever opens it to read: refused before
// anything does. A file that is not there is left to the converter, which
// names the cause.
void refuseIrregular(const std::string& file)
{
    // The descriptor is closed at once, since only the check made while opening matters here.
    try {
        ::close(OpenRegularFile(file, "KVXHost::ImportCommand::run"));
    } catch (const KVXCore::KVXException& e) {
        struct stat status;
        // stat tells the two failures apart: if the path exists, the refusal is reported; if not,
        // the function returns quietly.
        if (::stat(file.c_str(), &status) == 0)
            throw CliFailure(file + ": " + CliUtf8(KVXString(e.message())));
    }
}

// Writing over an input would destroy what is being read.
void refuseOverwritingAnInput(const std::vector<std::string>& files, const std::string& out)
{
    struct stat target;
    // An output that does not exist yet cannot be one of the inputs.
    if (::stat(out.c_str(), &target) != 0)
        return;
    for (const std::string& file : files) {
        struct stat input;
        // Device and inode are compared rather than the paths, so another spelling, a symbolic
        // link or a hard link to an input is caught too.
        if (::stat(file.c_str(), &input) == 0 && input.st_dev == target.st_dev && input.st_ino == target.st_ino)
            throw CliFailure(out + ": the output is the input " + file + "; write the package to another file");
    }
}

// A header type of a drawing the legacy converter takes.
bool isLegacyDrawing(const std::string& path)
{
    int32_t type = KvxConverter::CKvxConverter::IdentifyInput(path);
    return type == 2 || type == 3;
}

} // namespace

CLI::App* ImportCommand::addTo(CLI::App& app)
{
    CLI::App* command = app.add_subcommand(kName, "Make a package of raster images (one sheet per image or "
                                                     "page), or of one legacy drawing");
    command->add_option("FILE", _files, "The images, or one legacy drawing")->required();
    command->add_option("-o,--output", _out, "The package to write")->required();
    _password.addTo(*command);
    return command;
}

int ImportCommand::_importLegacy(const std::string& file)
{
    KVXString out = fileNameArgument(_out);
    KVXString source = fileNameArgument(file);
    KvxConverter::CKvxConverter converter;
    if (converter.Convert(source, out, source, u"/c", _password.text()) != 0)
        throw CliFailure(file + ": the drawing cannot be converted");
    std::printf("%s: 1 sheet\nwrote %s\n", file.c_str(), _out.c_str());
    return 0;
}

int ImportCommand::run()
{
    for (const std::string& file : _files)
        refuseIrregular(file);
    refuseOverwritingAnInput(_files, _out);
    size_t legacy = 0;
    for (const std::string& file : _files)
        legacy += isLegacyDrawing(file) ? 1 : 0;
    // One drawing with two images gives legacy 1 and size 3, and is refused; past this check,
    // legacy is 1 only when the drawing is the sole file.
    if (legacy > 0 && _files.size() > 1)
        throw CliFailure("a legacy drawing is imported alone, into a package of its own");
    if (legacy == 1)
        return _importLegacy(_files.front());

    // The converter keeps the sheets and their bytes until the writer is done.
    CRaster2KVXImp converter;
    // Declared after the converter, so the writer and the source are destroyed before it.
    KVXToolkit::KVXSource source;
    KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(fileNameArgument(_out)), _password.text(), nullptr);
    const int32_t paperMode = CRaster2KVXImp::LocalePaperMode();
    for (const std::string& file : _files) {
        // A file may add several sheets: with 2 before and 5 after, it is reported as 3 sheets.
        size_t before = converter.sheets.list.size();
        int32_t result = 0;
        try {
            result = converter.AddSheets(fileNameArgument(file), writer, source, paperMode);
        } catch (const KVXCore::KVXException& e) {
            throw CliFailure(file + ": " + CliUtf8(KVXString(e.message())));
        }
        // AddSheets can fail by its result as well as by an exception.
        if (result != CRaster2KVXImp::kWritten)
            throw CliFailure(file + ": " + converter.failureReason() + " (" + std::to_string(result) + ")");
        size_t made = converter.sheets.list.size() - before;
        std::printf("%s: %zu sheet%s\n", file.c_str(), made, made == 1 ? "" : "s");
        std::fflush(stdout);
    }
    try {
        writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), 0);
    } catch (const KVXCore::KVXException& e) {
        throw CliFailure(_out + ": " + CliUtf8(KVXString(e.message())));
    }
    std::printf("wrote %s\n", _out.c_str());
    return 0;
}

} // namespace KVXHost
