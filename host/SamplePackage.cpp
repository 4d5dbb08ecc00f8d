/*
 * Builds a small package in memory and writes it to a path: two drawing sheets, the first with a
 * thumbnail, and a model section tied to a tree of content objects. The sections and the bytes
 * behind their resources are held by one model object that outlives the writer. The thumbnail is
 * computed row by row and run through the PNG codec into a string. The ids used in the content
 * tree are repeated in the model section's XML and mapping, so they have to be changed together.
 */
#include "host/SamplePackage.h"

#include "host/Y2DBuffer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/files/File.h"
#include "kvxcore/base/Owner.h"
#include "kvx/package/content/Class.h"
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/png/PngFormatCodec.h"

#include <memory>
#include <string>
#include <vector>

namespace KVXHost {

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Holds the sample's sections and the bytes their resources read.
struct SampleModel : KVXCore::KVXOwner {
    std::vector<KVXSection*> sections;
    // Each string is held by pointer so that its characters stay put when the vector grows. A
    // short string keeps its characters inside the object itself, and moving it would leave a
    // stream with a stale address.
    std::vector<std::unique_ptr<std::string>> bytes;

    ~SampleModel() override
    {
        // The destructor body runs before the members are destroyed, so the sections and their
        // resources go while the bytes they read still exist.
        for (KVXSection* section : sections)
            delete section;
    }

    KVXSection* keep(KVXSection* section)
    {
        // The section is owned by the model from here on; callers use the returned pointer but
        // must not delete it.
        section->own(this);
        sections.push_back(section);
        return section;
    }

    KVXResource* addResource(KVXSection* section, const KVXCore::KVXWChar* role, const char* mime, const char* href,
                             std::string data)
    {
        // Stored before the stream is made, since the stream is given the address of the kept
        // string and not of the parameter.
        bytes.push_back(std::make_unique<std::string>(std::move(data)));
        auto* resource = new KVXResource(KVXString(href), KVXString(role), KVXString(mime), KVXString(href));
        resource->attachInputStream(new KVXCore::KVXBufferInputStream(bytes.back()->data(), bytes.back()->size()),
                                    int32_t(bytes.back()->size()));
        section->addResource(resource, true, true, true, nullptr);
        return resource;
    }
};

// The bracket's parts: a class of fasteners with a shared finish, a bolt
// feature, the bracket entity and its object with two bolts, and a group.
KVXContentManager* sampleContents()
{
    // Held by a smart pointer while the tree is built, so an exception on the way does not leak
    // it. The release at the end hands it to the caller.
    std::unique_ptr<KVXContentManager> manager(new KVXContentManager(nullptr));
    KVXContent* content = manager->addContent(u"BracketParts");
    KVXPropertySet* finish = content->addSharedPropertySet(u"Finish", u"finish");
    finish->addProperty(u"coating", u"zinc", u"surface", u"string", KVXString());
    KVXClass* fastener = content->addClass(nullptr, u"fastener");
    fastener->setLabel(u"Fastener");
    fastener->addProperty(u"standard", u"ISO 4017", u"part", u"string", KVXString());
    fastener->referencePropertySet(finish);
    KVXFeature* bolt = content->addFeature(fastener, u"bolt");
    bolt->addProperty(u"diameter", u"8", u"geometry", u"double", u"mm");
    KVXEntity* bracket = content->addEntity(nullptr, u"bracket");
    bracket->addFeature(bolt);
    KVXEntity* screw = content->addEntity(bracket, u"screw");
    screw->addClass(fastener);
    KVXObject* part = content->addObject(bracket, nullptr, u"bracket-1");
    part->addProperty(u"mass", u"0.42", u"physical", u"double", u"kg");
    // Both screws are made from the same entity and placed under the bracket object, so they
    // differ only in their ids.
    content->addObject(screw, part, u"bracket-1.screw-1")->addFeature(bolt);
    content->addObject(screw, part, u"bracket-1.screw-2")->addFeature(bolt);
    KVXGroup* all = content->addGroup(u"fixings");
    // Members are looked up by id, so the objects must have been added before the group is filled.
    all->addMember(content->findElement(u"bracket-1.screw-1"));
    all->addMember(content->findElement(u"bracket-1.screw-2"));
    return manager.release();
}

std::string pattern(size_t n, char first)
{
    std::string s(n, ' ');
    // Repeats a run of 23 characters: starting at '0' it goes up to 'F' at index 22 and is back at
    // '0' at index 23.
    for (size_t i = 0; i < n; ++i)
        s[i] = char(first + i % 23);
    return s;
}

// The ground floor in miniature, gray on white: the outer walls and one
// inner wall with a door gap, drawn a row at a time.
class FloorPlanRows : public Pixlore::SequentialRowIterator {
public:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    // Height comes before width here, as in the frame's setSize.
    FloorPlanRows() : SequentialRowIterator(kHeight, kWidth, kWidth) {}

protected:
    // Starts again at the top, so the same object can deliver its rows more than once.
    void _beginRows() override { _y = 0; }
    void _decodeRow(uint8_t* row) override
    {
        // The outer walls form a rectangle from column 6 to 57 and row 6 to 41, all included.
        const bool outerRow = _y == 6 || _y == 41;
        const bool insideRows = _y > 6 && _y < 41;
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool outerWall = (outerRow && x >= 6 && x <= 57) || (insideRows && (x == 6 || x == 57));
            // The door gap is rows 20 to 27. In column 30, row 19 is still wall (40) and row 20 is
            // white (255).
            const bool innerWall = x == 30 && insideRows && (_y < 20 || _y > 27);
            row[x] = outerWall || innerWall ? 40 : 255;
        }
        // The row number is not passed in but counted here, so each call must stand for the next
        // row down.
        ++_y;
    }

private:
    int32_t _y = 0;
};

// Collects what a codec writes.
class BytesTarget : public Pixlore::DataStreamInterface {
public:
    explicit BytesTarget(std::string& bytes) : _bytes(bytes) {}
    // The target can only be written to: reads report -1, and open accepts no mode but kWrite.
    void read(int32_t, void*, int32_t& delivered) override { delivered = -1; }
    bool write(int32_t count, const void* data) override
    {
        _bytes.append(static_cast<const char*>(data), size_t(count));
        return true;
    }
    bool open(int32_t mode) override { return mode == kWrite; }
    bool rewind() override { return false; }
    void close() override {}

private:
    // Only a reference, so the string must live longer than the target.
    std::string& _bytes;
};

// The thumbnail as a gray PNG; empty when the codec could not write it.
std::string floorPlanThumbnail()
{
    std::string bytes;
    Pixlore::PngFormatCodec codec;
    BytesTarget target(bytes);
    try {
        std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteStream(&target));
        std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
        frame->setColorModelKind(3);
        frame->setSize(FloorPlanRows::kHeight, FloorPlanRows::kWidth);
        // Matches the rows, which hold one byte for each pixel.
        frame->setBitsPerPixel(8);
        frame->setBitsUsedPerPixel(8);
        FloorPlanRows rows;
        if (file->writeFrame(frame.get(), &rows) != 0)
            bytes.clear();
    } catch (Pixlore::PIXLOREException* raised) {
        Pixlore::CaughtException owned(raised);
        // Drops whatever was written before the failure, so the caller gets a whole PNG or an
        // empty string, never a part of one.
        bytes.clear();
    }
    return bytes;
}

} // namespace

void writeSamplePackage(const KVXString& path, const KVXString& password)
{
    // Declared before the writer and so destroyed after it: the sections stay valid for as long as
    // the writer exists.
    SampleModel model;
    KVXSection* sheet1 = model.keep(new KVXEPlotSection(u"Ground floor", KVXString(), 1, KVXSource(), 0xFFFFFF, nullptr));
    model.addResource(sheet1, KVXResourceRole::k2DStreamingGraphics, "application/x-y2d", "plan.y2d",
                      Y2DBuffer::SampleDrawing(0));
    std::string thumbnail = floorPlanThumbnail();
    // A failed thumbnail does not stop the package; the sheet is then written without one.
    if (!thumbnail.empty())
        model.addResource(sheet1, KVXResourceRole::kThumbnail, "image/png", "plan_thumb.png", std::move(thumbnail));
    KVXSection* sheet2 = model.keep(new KVXEPlotSection(u"First floor", KVXString(), 2, KVXSource(), 0xFFFFFF, nullptr));
    model.addResource(sheet2, KVXResourceRole::k2DStreamingGraphics, "application/x-y2d", "upper.y2d",
                      Y2DBuffer::SampleDrawing(1));
    KVXSection* part = model.keep(new KVXZAreziSection(KVXString(), u"Bracket", nullptr));
    model.addResource(part, KVXResourceRole::k3DStreamingGraphics, "application/x-y3d", "bracket.y3d",
                      pattern(60000, '0'));
    // The renderableRef is the id of the bracket object made in sampleContents, and the mapping
    // below names the content that holds it.
    KVXResource* parts = model.addResource(
        part, KVXResourceRole::kContentDefinition, "text/xml", "parts.xml",
        "<SectionContent version=\"1.0\"><Instances><Instance id=\"shown\" renderableRef=\"bracket-1\"/>"
        "</Instances></SectionContent>");
    part->updateResourceContentMapping(parts, KVXString(), u"BracketParts");

    KVXPackageWriter writer(KVXCore::KVXFile(path), password, nullptr);
    writer.setContentManager(sampleContents(), true);
    // Sections are added in the order they were kept: ground floor, first floor, bracket.
    for (KVXSection* section : model.sections)
        writer.addSection(section);
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), -1);
}

} // namespace KVXHost
