/*
 * Builds benchmark packages on disk in two ways. WriteSheetsPackage and WriteResourcesPackage
 * compose the manifest and descriptor XML as text and put each entry into the zip with WriteEntry,
 * while WriteNoisePackage builds a section with resources and leaves the XML to the package
 * writer. SheetsPackage and ResourcesPackage go through MadeOnce, which remembers paths by kind
 * and count, so a package is written on its first request and reused afterwards. WriteNoisePackage
 * writes anew on each call, and its callers keep track of the path.
 */
#ifndef KVX_BENCH_PACKAGE_SCALEPACKAGES_H
#define KVX_BENCH_PACKAGE_SCALEPACKAGES_H

// Packages for the scale benchmarks: many sheets with only their
// descriptors, or one sheet of many small resources. The manifest lists the
// sections against their plot order and the descriptor lists its resources
// against the manifest's order, as packages from other writers may.
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"
#include "kvx/package/writer/PackageWriter.h"

#include "kvxcore/files/File.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/base/Pointer.h"

#include "bench/package/BenchFolder.h"

#include <map>
#include <random>
#include <string>

namespace KVXBench {

// The package must be open. The entry's stream is closed before returning, so callers write their
// entries strictly one after another.
inline void WriteEntry(KVXToolkit::KVXPackageFileDescriptor& package, const std::string& name,
                       const std::string& bytes)
{
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> out(
        package.zip(KVXCore::KVXString(name.c_str()), KVXCore::KVXString(), true));
    out->write(bytes.data(), bytes.size());
    out->close();
}

// Leaves the Manifest element open: the caller appends the Sections element and the closing tag.
inline std::string ManifestStart()
{
    return "<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\">"
           "<kvx:Interfaces><kvx:Interface name=\"rIrez\" href=\"x\" "
           "objectId=\"6A1C2B3D-0000-4000-8000-00000000BE01\"/></kvx:Interfaces><kvx:Properties/>";
}

// Title and resources go in as they are, so they must already be valid XML text. An empty
// resources string leaves out the whole Resources element.
inline std::string SheetDescriptor(const std::string& title, int plotOrder, const std::string& resources)
{
    return "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"" + title + "\" plotOrder=\"" +
           std::to_string(plotOrder) + "\">" +
           (resources.empty() ? "" : "<rIrez:Resources>" + resources + "</rIrez:Resources>") + "</rIrez:Page>";
}

// Sheets with only their descriptors, listed last plot order first.
inline void WriteSheetsPackage(const std::string& path, int sheets)
{
    KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
    package.open();
    std::string manifest = ManifestStart() + "<kvx:Sections>";
    for (int i = 0; i < sheets; ++i) {
        // The second loop builds the same name again for the descriptor's entry; the two must stay
        // equal, or the manifest's href points to no entry.
        const std::string name = "com.quorvex.kvx.rIrez_" + std::to_string(i);
        manifest += "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name + "\" title=\"Sheet " +
                    std::to_string(i) + "\"><kvx:Source/><kvx:Toc><kvx:Resource role=\"descriptor\" "
                    "mime=\"text/xml\" href=\"" + name + "\\descriptor.xml\"/></kvx:Toc></kvx:Section>";
    }
    manifest += "</kvx:Sections></kvx:Manifest>";
    WriteEntry(package, "manifest.xml", manifest);
    // The plot orders run down from the number of sheets to 1: with three sheets, Sheet 0 gets 3,
    // Sheet 1 gets 2 and Sheet 2 gets 1.
    for (int i = 0; i < sheets; ++i)
        WriteEntry(package, "com.quorvex.kvx.rIrez_" + std::to_string(i) + "\\descriptor.xml",
                   SheetDescriptor("Sheet " + std::to_string(i), sheets - i, ""));
    package.close();
}

// One sheet; its descriptor lists the resources in the reverse order.
inline void WriteResourcesPackage(const std::string& path, int resources)
{
    KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
    package.open();
    const std::string name = "com.quorvex.kvx.rIrez_0";
    // The manifest, the descriptor and the entry names all take their paths from here, which keeps
    // the three in agreement.
    auto href = [&](int i) { return name + "\\r" + std::to_string(i) + ".y2d"; };
    std::string manifest = ManifestStart();
    manifest += "<kvx:Sections><kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name +
                "\" title=\"Sheet\"><kvx:Source/><kvx:Toc><kvx:Resource role=\"descriptor\" mime=\"text/xml\" "
                "href=\"" + name + "\\descriptor.xml\"/>";
    std::string listed;
    for (int i = 0; i < resources; ++i) {
        manifest += "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" + href(i) +
                    "\"/>";
        // With three resources the manifest lists r0, r1, r2 and the descriptor r2, r1, r0, so a
        // reader has to match them by href and not by position.
        const int back = resources - 1 - i;
        listed += "<rIrez:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" + href(back) +
                  "\" title=\"r" + std::to_string(back) + "\" objectId=\"o" + std::to_string(back) + "\"/>";
    }
    manifest += "</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>";
    WriteEntry(package, "manifest.xml", manifest);
    WriteEntry(package, name + "\\descriptor.xml", SheetDescriptor("Sheet", 1, listed));
    // Each resource is three bytes long, so the package grows with the number of its entries and
    // hardly with their content.
    for (int i = 0; i < resources; ++i)
        WriteEntry(package, href(i), "Y2D");
    package.close();
}

// Bytes that deflate hardly at all, as images and streams already
// compressed do: the package is about as large as its resources.
class Noise : public KVXCore::KVXInputStream {
public:
    explicit Noise(uint64_t size) : _left(size) {}
    uint64_t available() override { return _left; }
    size_t read(void* buffer, size_t count) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // The comparison is made in 64 bits, and the cast is reached only when the rest is no
        // larger than count, so it cannot cut the value. With 2000 bytes left, reads of 1500
        // return 1500, then 500, then 0.
        size_t n = count < _left ? count : size_t(_left);
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(_random() >> 24);
        _left -= n;
        return n;
    }
    int64_t seek(int, int64_t) override { return 0; }

private:
    uint64_t _left;
    // The seed is fixed, so two streams of equal size deliver the same bytes and a package has the
    // same content in every run.
    std::minstd_rand _random{11};
};

// One sheet of the given resources of noise, written by the package writer.
inline void WriteNoisePackage(const std::string& path, int resources, uint64_t bytesEach)
{
    // Declared before the sheet and outside the writer's block, so the owner outlives both.
    struct Holder : KVXCore::KVXOwner {
    } holder;
    KVXToolkit::KVXEPlotSection* sheet = new KVXToolkit::KVXEPlotSection(
        u"Sheet", KVXCore::KVXString(), 1, KVXToolkit::KVXSource(), 0xFFFFFF, nullptr);
    sheet->own(&holder);
    for (int i = 0; i < resources; ++i) {
        auto* resource = new KVXToolkit::KVXResource(KVXCore::KVXString(), u"2d streaming graphics",
                                                     u"application/x-y2d",
                                                     KVXCore::KVXString(("r" + std::to_string(i)).c_str()));
        // Each resource needs a stream of its own, because a Noise runs out once its bytes have
        // been read.
        resource->attachInputStream(new Noise(bytesEach), 0);
        sheet->addResource(resource, true, true, true, nullptr);
    }
    {
        // The block ends the writer's life before the sheet it was given is deleted.
        KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(path.c_str()), KVXCore::KVXString());
        writer.addSection(sheet);
        writer.write(KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(),
                     KVXCore::KVXString(), 1);
    }
    delete sheet;
}

// The packages above, made once per run in the benchmark's folder.
inline const std::string& MadeOnce(const std::string& kind, int count, void (*write)(const std::string&, int))
{
    // References into a std::map survive later insertions, so a returned path stays valid until
    // the program ends. The map has no lock: calls must not overlap.
    static std::map<std::pair<std::string, int>, std::string> made;
    // The lookup inserts an empty string for a new key, and that marks a package not yet made.
    std::string& path = made[{kind, count}];
    if (path.empty()) {
        // Kind and count form the file name, as in "sheets100.kvx", so packages of different kinds
        // with the same count stay apart.
        path = kvxBenchFolder() + "/" + kind + std::to_string(count) + ".kvx";
        write(path, count);
    }
    return path;
}

inline const std::string& SheetsPackage(int sheets)
{
    return MadeOnce("sheets", sheets, WriteSheetsPackage);
}

inline const std::string& ResourcesPackage(int resources)
{
    return MadeOnce("resources", resources, WriteResourcesPackage);
}

} // namespace KVXBench

#endif
