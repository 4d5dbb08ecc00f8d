// The stream pass of a legacy drawing conversion: what each kind of object
// read from the drawing becomes in the converted stream and the sheet.
#include "QuillsetEditor/KvxConverter.h"
#include "QuillsetEditor/KvxConverterState.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"

#include "y2d/attributes/Background.h"
#include "y2d/attributes/CodePage.h"
#include "y2d/attributes/Color.h"
#include "y2d/attributes/ColorMap.h"
#include "y2d/attributes/Fill.h"
#include "y2d/attributes/Layer.h"
#include "y2d/attributes/LineWeight.h"
#include "y2d/attributes/MarkerGlyph.h"
#include "y2d/attributes/MarkerSize.h"
#include "y2d/attributes/Projection.h"
#include "y2d/attributes/Visibility.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/blocks/Directory.h"
#include "y2d/drawables/Contour.h"
#include "y2d/drawables/Ellipse.h"
#include "y2d/drawables/Gouraud.h"
#include "y2d/drawables/Group4PNGImage.h"
#include "y2d/drawables/Image.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/drawables/Polymarker.h"
#include "y2d/drawables/TriangleStrip.h"
#include "y2d/info/Group.h"
#include "y2d/info/Metadata.h"
#include "y2d/info/NamedView.h"
#include "y2d/info/NamedViewList.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/info/UserData.h"
#include "y2d/nodes/Node.h"
#include "y2d/nodes/URL.h"
#include "y2d/patterns/DashPattern.h"
#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/LinePattern.h"
#include "y2d/patterns/LineStyle.h"
#include "y2d/patterns/LinesOverwrite.h"
#include "y2d/patterns/PenPattern.h"
#include "y2d/settings/PlotOptimized.h"
#include "y2d/settings/View.h"
#include "y2d/settings/Viewport.h"
#include "y2d/text/Embed.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/text/Font.h"
#include "y2d/text/FontExtension.h"
#include "y2d/text/Text.h"
#include "y2d/text/TrustedFontList.h"
#include "y2d/values/Origin.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace KvxConverter {

using KVXCore::KVXString;

namespace {

// The conversion under way; conversions run one at a time.
Conversion_State* g_state = nullptr;

// Early releases whose plot infos in millimetres are not to be trusted.
const char* const kOldDraftmereCreators[] = {
    "Genuine Draftmere R14",
    "Genuine Draftmere 2000",
    "Genuine Draftmere 2000i",
    "Genuine Draftmere 2002",
};

// An Empty text gives an empty string before its characters are looked at. ASCII text is passed on
// as it stands. Wide text is first copied by its stated length, so the pointer handed on is
// null-terminated whatever the source buffer holds after it.
KVXString text_of(const WT_Stream_String& text)
{
    if (text.format() == WT_Stream_String::Empty)
        return KVXString();
    if (text.is_ascii())
        return KVXString(text.ascii());
    std::u16string wide(text.unicode(), size_t(text.length()));
    return KVXString(wide.c_str());
}

std::string narrow_of(const WT_Stream_String& text)
{
    return text_of(text).toUTF8<std::string>();
}

// The new property is handed to the section and not freed here. The three strings after the value
// are left empty.
void add_property(const char* name, const KVXString& value)
{
    g_state->section->addProperty(
        new KVXToolkit::KVXProperty(KVXString(name), value, KVXString(), KVXString(), KVXString()), true);
}

// Follows the state's output pointer, which open_redline and finish_redline swap. The same action
// therefore writes into the markup while one is open and into the main stream otherwise. Ask for
// it again at each write, since a kept reference goes stale at a swap.
WT_Stream& output()
{
    return *g_state->output;
}

// A drawable's corners widen the drawing's extents, unless it belongs to a
// markup, follows a clipping viewport, or is drawn invisibly.
void update_extents(const WT_Box& box, WT_Stream& stream, bool force)
{
    // Force does not get past this test. It only skips the visibility test below, so that a clip
    // contour counts even while drawing is invisible.
    if (g_state->in_redline || !g_state->tracking)
        return;
    if (!force && !stream.rendition().visibility().visible())
        return;
    // Each corner is tested against both ends, so the box's corners may come in either order. With
    // x running from 0 to 10, a box from -2 to 12 moves the ends to -2 and 12, and a box inside
    // changes nothing.
    for (const WT_Point& p : {box.min, box.max}) {
        if (p.x < g_state->min.x)
            g_state->min.x = p.x;
        if (p.x > g_state->max.x)
            g_state->max.x = p.x;
        if (p.y < g_state->min.y)
            g_state->min.y = p.y;
        if (p.y > g_state->max.y)
            g_state->max.y = p.y;
    }
}

// Bounds are worked out against the stream being read, not the output, before the drawable is
// written. The result of the write is returned to the reader.
template <typename Kind>
WT_Result drawable_action(Kind& drawable, WT_Stream& stream)
{
    update_extents(drawable.bounds(&stream), stream, false);
    return drawable.serialize(output());
}

// An attribute goes into both renditions: the drawing's, and the converted
// stream's desired one, which writes it before the next drawable.
template <typename Kind, Kind& (WT_Attribute_State::*Member)()>
WT_Result attribute_action(Kind& attribute, WT_Stream& stream)
{
    // The drawing's rendition goes first because update_extents reads the visibility from it. If
    // this step fails, the desired rendition keeps its former value.
    WT_RETURN_IF_FAILED(Kind::default_action(attribute, stream));
    try {
        (output().desired_rendition().*Member)() = attribute;
    } catch (WT_Result thrown) {
        // Actions report failure by their result, so a WT_Result thrown by the assignment is
        // turned into a return value here. Other exceptions pass through.
        return thrown;
    }
    return WT_Result::Success;
}

// Copies the object straight to the current output. Its default action is not run, so this action
// leaves the drawing's rendition as it was.
template <typename Kind>
WT_Result write_action(Kind& object, WT_Stream&)
{
    return object.serialize(output());
}

// Success keeps the reader going, while the object is neither written nor given to its default
// action.
template <typename Kind>
WT_Result drop_action(Kind&, WT_Stream&)
{
    return WT_Result::Success;
}

// The group object itself is not written. What is carried over is the node current in the
// drawing's rendition, so the drawables that follow are converted under that node.
template <typename Kind>
WT_Result group_action(Kind&, WT_Stream& stream)
{
    output().desired_rendition().node() = stream.rendition().node();
    return WT_Result::Success;
}

WT_Result viewport_action(WT_Viewport& viewport, WT_Stream& stream)
{
    // The drawing's rendition gets the viewport as read, transform included. Only the copy meant
    // for the output is flattened below.
    WT_RETURN_IF_FAILED(WT_Viewport::default_action(viewport, stream));
    try {
        WT_Viewport flat(viewport);
        // The units are replaced only when their transform differs from a default-built one. A
        // viewport whose units are still at that default is passed on without a call to set_units.
        if (flat.units_option().units().transform() != WT_Transform_4x4()) {
            WT_Units units = flat.units_option().units();
            WT_Transform_4x4 transform = units.transform();
            CKvxConverter::FlattenTransform(transform.elements());
            units.set_transform(transform);
            flat.set_units(units);
        }
        output().desired_rendition().viewport() = flat;
        // Every viewport turns tracking on again, and only one with a contour turns it off. The
        // contour's bounds must be added before the flag is cleared, because update_extents
        // returns at once when tracking is off. From then on the contour stands for the drawables
        // it clips, until a viewport without one arrives.
        g_state->tracking = true;
        if (const WT_Contour* contour = viewport.contour()) {
            if (contour->contours() > 0) {
                WT_Contour copy(*contour);
                update_extents(copy.bounds(&stream), stream, true);
                g_state->tracking = false;
            }
        }
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

WT_Result units_action(WT_Units& units, WT_Stream& stream)
{
    // The flag comes from creator_tests, so the creator has to be read before the units for this
    // to work. Units dropped here reach neither rendition nor the output.
    if (g_state->old_tesselkin)
        return WT_Result::Success;
    // The units are flattened before anything else sees them, so the drawing's rendition, the
    // desired rendition and the written object all hold the same transform.
    WT_Transform_4x4 transform = units.transform();
    CKvxConverter::FlattenTransform(transform.elements());
    units.set_transform(transform);
    WT_RETURN_IF_FAILED(WT_Units::default_action(units, stream));
    output().desired_rendition().drawing_metadata().units() = units;
    return units.serialize(output());
}

WT_Result plot_info_action(WT_Plot_Info& info, WT_Stream& stream)
{
    // Inside a markup a plot info tells only the orientation: 1 when the paper is wider than high,
    // 2 otherwise, square paper included. The sheet's paper is not touched.
    if (g_state->in_redline) {
        g_state->orientation = info.paper_width > info.paper_height ? 1 : 2;
        return WT_Result::Success;
    }
    // This also depends on the creator having been read first. Only metric_paper records the
    // object: the sheet gets no paper from it and plot_info_seen stays as it was.
    if (g_state->old_draftmere && info.paper_units == WT_Plot_Info::Millimeters) {
        g_state->metric_paper = true;
        return WT_Result::Success;
    }
    WT_RETURN_IF_FAILED(WT_Plot_Info::default_action(info, stream));
    if (!g_state->graphics)
        return WT_Result::Internal_Error;
    g_state->plot_info_seen = true;
    // The printable corners may come in either order, so they are sorted and then cut to the
    // paper. On paper 210 wide, corners at 215 and -5 give x0 = -5 and x1 = 215, and the clip runs
    // from 0 to 210.
    double x0 = std::fmin(info.printable_min_x, info.printable_max_x);
    double x1 = std::fmax(info.printable_min_x, info.printable_max_x);
    double y0 = std::fmin(info.printable_min_y, info.printable_max_y);
    double y1 = std::fmax(info.printable_min_y, info.printable_max_y);
    double clip[4] = {x0 < 0 ? 0 : x0, y0 < 0 ? 0 : y0, x1 > info.paper_width ? info.paper_width : x1,
                      y1 > info.paper_height ? info.paper_height : y1};
    KVXToolkit::KVXPaper paper(info.paper_width, info.paper_height, info.paper_units == WT_Plot_Info::Inches ? 1 : 0,
                               g_state->background, clip, info.show ? 1 : 0);
    g_state->section->setPaper(&paper);
    // Spreads eight values over a 4 by 4 matrix whose third row and column are those of the
    // identity. p[6] and p[7] become the offset in the last row. The two diagonal scales then lose
    // their sign, so -0.5 turns into 0.5, while the other values keep theirs.
    const double* p = info.paper_transform.elements();
    double transform[16] = {p[0], p[1], 0, p[2], p[3], p[4], 0, p[5], 0, 0, 1, 0, p[6], p[7], 0, 1};
    transform[0] = std::fabs(transform[0]);
    transform[5] = std::fabs(transform[5]);
    g_state->graphics->setGraphicAttributes(transform, nullptr, nullptr, true, 0, 0, 0);
    return WT_Result::Success;
}

WT_Result background_action(WT_Background& background, WT_Stream&)
{
    // The lowest and third bytes change places and the top byte falls away: 0xFF112233 becomes
    // 0x332211.
    uint32_t v = background.color().rgba().argb();
    // Red in the high byte for the sheet, no alpha.
    g_state->background = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
    // A paper that is already set is rebuilt with the new colour and its other values unchanged.
    // Without one, the colour waits in the state until plot_info_action builds the paper, so the
    // two objects may come in either order. The background is not written to the converted stream.
    if (const KVXToolkit::KVXPaper* old = g_state->section->paper()) {
        KVXToolkit::KVXPaper paper(old->width(), old->height(), old->units(), g_state->background, old->clip(),
                                   old->show());
        g_state->section->setPaper(&paper);
    }
    return WT_Result::Success;
}

WT_Result origin_action(WT_Origin& origin, WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(WT_Origin::default_action(origin, stream));
    // In mode 0, where open_output forbids binary data, the origin is taken into the drawing's
    // rendition but not written.
    return g_state->mode == 0 ? WT_Result::Success : origin.serialize(output());
}

// The converted stream writes each named view once, from the list of its
// desired rendition, where a view by name looks for it too.
WT_Result write_named_view(const WT_Named_View& view)
{
    WT_Named_View_List& kept = output().desired_rendition().drawing_metadata().named_view_list();
    try {
        kept.add(view);
    } catch (WT_Result thrown) {
        return thrown;
    }
    // Writes the list's own entry, taken from the tail where the view was just added, because that
    // is the object view_action finds and serializes later under the same name.
    return static_cast<const WT_Named_View*>(kept.tail())->serialize(output());
}

WT_Result named_view_action(WT_Named_View& view, WT_Stream& stream)
{
    // Later views by name look it up in the drawing's rendition.
    WT_RETURN_IF_FAILED(WT_Named_View::default_action(view, stream));
    return write_named_view(view);
}

// A view by name goes after its named view: a stream that lacks it, such as
// a markup's, or the main stream after a markup that held it, gets it first.
WT_Result view_action(WT_View& view, WT_Stream& stream)
{
    // The current output's list is asked first, and the drawing's list only when the name is
    // missing there. If neither knows the name, the view is written without a named view before
    // it. Unnamed views skip the search.
    if (view.is_named() && view.name().length() > 0) {
        const WT_Stream_String& name = view.name();
        if (const WT_Named_View* kept = output().desired_rendition().drawing_metadata().named_view_list().find(name))
            WT_RETURN_IF_FAILED(kept->serialize(output()));
        else if (const WT_Named_View* read = stream.rendition().drawing_metadata().named_view_list().find(name))
            WT_RETURN_IF_FAILED(write_named_view(*read));
    }
    return view.serialize(output());
}

WT_Result named_view_list_action(WT_Named_View_List& list, WT_Stream& stream)
{
    try {
        // The list replaces the views gathered so far in both renditions. A view looked up by name
        // afterwards is found in this list or among the named views added since.
        stream.rendition().drawing_metadata().named_view_list() = list;
        output().desired_rendition().drawing_metadata().named_view_list() = list;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return list.serialize(output());
}

// The year and build of a viewer's creator text; old builds write units
// that are not to be kept.
void creator_tests(const std::string& creator)
{
    // A match anywhere in the text is enough. The flags are set here but not cleared, so a later
    // creator text does not undo an earlier match.
    for (const char* old : kOldDraftmereCreators)
        if (creator.find(old) != std::string::npos)
            g_state->old_draftmere = true;
    if (creator.find("Tesselkin") == std::string::npos)
        return;
    size_t blank = creator.rfind(' ');
    size_t dash = creator.rfind('-');
    if (blank == std::string::npos || dash == std::string::npos)
        return;
    // The last word is split at its dash. For "2002-623" the year is 2002 and the build 623, which
    // counts as old, while "2002-624" does not. Text without leading digits reads as 0, so a last
    // word that does not begin with a number counts as old too.
    std::string version = creator.substr(blank + 1);
    long year = std::strtol(version.substr(0, version.find('-')).c_str(), nullptr, 10);
    long build = std::strtol(creator.c_str() + dash + 1, nullptr, 10);
    if (year < 2002 || (year == 2002 && build < 624))
        g_state->old_tesselkin = true;
}

// Member picks the slot in the drawing metadata. The text is kept in the desired rendition and
// also written at once, both only after the default action has succeeded.
template <typename Kind, Kind& (WT_Drawing_Metadata::*Member)()>
WT_Result kept_text_action(Kind& text, WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(Kind::default_action(text, stream));
    (output().desired_rendition().drawing_metadata().*Member)() = text;
    return text.serialize(output());
}

WT_Result author_action(WT_Author& author, WT_Stream& stream)
{
    add_property("author", text_of(author.string()));
    return kept_text_action<WT_Author, &WT_Drawing_Metadata::author>(author, stream);
}

WT_Result creator_action(WT_Creator& creator, WT_Stream& stream)
{
    g_state->product_name = narrow_of(creator.string());
    creator_tests(g_state->product_name);
    return kept_text_action<WT_Creator, &WT_Drawing_Metadata::creator>(creator, stream);
}

template <typename Kind>
WT_Result property_action(Kind& text, WT_Stream&, const char* name, bool write)
{
    add_property(name, text_of(text.string()));
    return write ? text.serialize(output()) : WT_Result::Success;
}

WT_Result description_action(WT_Description& text, WT_Stream& stream)
{
    return property_action(text, stream, "description", true);
}
WT_Result keywords_action(WT_Keywords& text, WT_Stream& stream)
{
    return property_action(text, stream, "Keywords", true);
}
WT_Result comments_action(WT_Comments& text, WT_Stream& stream)
{
    return property_action(text, stream, "Comments", false);
}
WT_Result copyright_action(WT_Copyright& text, WT_Stream& stream)
{
    return property_action(text, stream, "Copyright", false);
}
WT_Result subject_action(WT_Subject& text, WT_Stream& stream)
{
    return property_action(text, stream, "Subject", false);
}

// Times are turned into text for the section's properties and are not written to the converted
// stream.
template <typename Kind>
WT_Result time_property(Kind& time, const char* name)
{
    add_property(name, KVXString(CKvxConverter::FormatTime(time.time()).c_str()));
    return WT_Result::Success;
}

WT_Result created_action(WT_Created& time, WT_Stream&)
{
    return time_property(time, "creationTime");
}
WT_Result modified_action(WT_Modified& time, WT_Stream&)
{
    return time_property(time, "modificationTime");
}
WT_Result source_created_action(WT_Source_Created& time, WT_Stream&)
{
    return time_property(time, "sourceCreationTime");
}
WT_Result source_modified_action(WT_Source_Modified& time, WT_Stream&)
{
    return time_property(time, "sourceModificationTime");
}

// --- Blocks: markups and previews -------------------------------------------

std::string block_time(const WT_FileTime& time)
{
    uint64_t stamp = uint64_t(time.high()) << 32 | time.low();
    return CKvxConverter::FormatTime(int64_t(stamp / 1000000));
}

std::string guid_text(const WT_Guid& guid)
{
    WT_Guid::Bytes bytes = guid.guid();
    return CKvxConverter::FormatGuid(bytes.data());
}

// A new output stream open at the path, in the conversion's mode; none
// when it cannot be opened.
std::unique_ptr<WT_Stream> open_output(const std::string& path, bool merging)
{
    std::unique_ptr<WT_Stream> stream(new WT_Stream);
    stream->set_filename(path.c_str());
    stream->set_file_mode(WT_Stream::Write);
    stream->options().set_target_version(600, stream.get());
    // Mode 0 forbids binary data, mode 1 allows it and compresses, and any other mode allows it
    // without compression. The mode is read through g_state, which must be set before this
    // function is called.
    stream->options().allow_binary_data = g_state->mode != 0;
    stream->options().allow_drawable_merging = merging;
    // The header stands before the compressed section.
    if (stream->open() != WT_Result::Success)
        return nullptr;
    stream->options().compression_enabled = g_state->mode == 1;
    return stream;
}

// The bytes of a finished temporary file, kept until the package is written.
KVXCore::KVXInputStream* stream_of_file(const std::string& path, int32_t& size)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The input stream below is built on a pointer into this last entry, not on the local buffer,
    // which is gone on return. Treat entries as fixed once they are pushed.
    g_state->resource_bytes.push_back(bytes.str());
    const std::string& kept = g_state->resource_bytes.back();
    size = int32_t(kept.size());
    return new KVXCore::KVXBufferInputStream(kept.data(), kept.size());
}

void finish_redline()
{
    // Does nothing outside a markup, so it can be called wherever one might end: at another block,
    // at the directory or at the end of the drawing.
    if (!g_state->in_redline)
        return;
    g_state->in_redline = false;
    // The markup stream is closed first so that its file is complete when it is read back below.
    // Moving the main stream into output then destroys the markup stream, and later objects go to
    // the main stream again.
    g_state->output->close();
    g_state->output = std::move(g_state->main_output);
    int32_t size = 0;
    KVXCore::KVXInputStream* bytes = stream_of_file(g_state->markup_path, size);
    // The last entry is the one open_redline pushed. It joins the section only now, when its bytes
    // are known and a block of format 344 has had its chance to set the object id.
    KVXToolkit::KVXGraphicResource* markup = g_state->markups.back();
    markup->attachInputStream(bytes, size);
    g_state->section->addResource(markup, true, false, true, nullptr);
}

void open_redline(const WT_Block_Ref& block, WT_Stream& stream)
{
    auto* markup = new KVXToolkit::KVXGraphicResource(KVXString(), KVXString(u"2d vector markup"),
                                                      KVXString("application/x-y2d"), KVXString(), KVXString(),
                                                      KVXString(), KVXString());
    // One scale serves both axes, and the pair is the offset in the last row. With a scale of 2
    // and a pair of 10 and 20, the point (1, 1) lands on (12, 22).
    double k = block.real_1();
    const double transform[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 0, block.real_pair_1()[0], block.real_pair_1()[1],
                                  0, 1};
    markup->setGraphicAttributes(transform, nullptr, nullptr, true, 0, 0, 0);
    g_state->markups.push_back(markup);
    std::string path = CKvxConverter::GetTempFile("mrk", "_redline.y2d");
    std::unique_ptr<WT_Stream> markup_stream = open_output(path, true);
    if (!markup_stream) {
        // Nothing can go into it: the markup stays out of the sheet.
        g_state->markups.pop_back();
        delete markup;
        return;
    }
    // The markup goes into a new stream, which knows nothing of the attributes set so far. It
    // takes over the drawing's current rendition so that its first drawables are written with
    // them.
    markup_stream->desired_rendition() = stream.rendition();
    g_state->markup_path = path;
    // The main stream is set aside still open, and finish_redline moves it back. Since
    // block_ref_action ends an open markup before starting another, the stream set aside here is
    // not overwritten by a second markup.
    g_state->main_output = std::move(g_state->output);
    g_state->output = std::move(markup_stream);
    g_state->in_redline = true;
}

template <typename Kind, uint8_t Format>
WT_Result preview_image_action(Kind& image, WT_Stream& stream);

// Undoes the swap made by open_preview. Without it, images after the preview would go on to
// preview_image_action and be missing from the converted drawing.
void reinstall_drawable_image_actions(WT_Stream& stream)
{
    stream.image_action = &drawable_action<WT_Image>;
    stream.group4_png_image_action = &drawable_action<WT_Group4_PNG_Image>;
}

template <typename Kind, uint8_t Format>
WT_Result preview_image_action(Kind& image, WT_Stream& stream)
{
    // An image in the other format, or one that comes when no preview is waiting, is passed over
    // with success instead of being drawn. The handlers then stay as they are.
    if (image.format() != Format || !g_state->preview)
        return WT_Result::Success;
    g_state->resource_bytes.push_back(
        std::string(reinterpret_cast<const char*>(image.data()), size_t(image.data_size())));
    const std::string& kept = g_state->resource_bytes.back();
    // Releasing the pointer leaves the state without a waiting preview, so a second image cannot
    // fill the same resource. The role, type and bytes are set before the section receives it.
    KVXToolkit::KVXImageResource* preview = g_state->preview.release();
    preview->setRole(KVXString(g_state->thumbnail ? u"thumbnail" : u"preview"));
    preview->setMimeType(KVXString(Format == WT_Image::JPEG ? "image/jpeg" : "image/png"));
    preview->attachInputStream(new KVXCore::KVXBufferInputStream(kept.data(), kept.size()), int32_t(kept.size()));
    g_state->section->addResource(preview, true, false, true, nullptr);
    reinstall_drawable_image_actions(stream);
    return WT_Result::Success;
}

void open_preview(const WT_Block_Ref& block, WT_Stream& stream)
{
    // Either kind of image can complete the preview: JPEG data from a WT_Image or PNG data from a
    // WT_Group4_PNG_Image. The first one that fits puts the drawable handlers back.
    stream.image_action = &preview_image_action<WT_Image, WT_Image::JPEG>;
    stream.group4_png_image_action = &preview_image_action<WT_Group4_PNG_Image, WT_Image::PNG>;
    g_state->thumbnail = block.format() == 338;
    g_state->preview.reset(new KVXToolkit::KVXImageResource(KVXString(), KVXString(), KVXString(), KVXString(),
                                                            KVXString(),
                                                            KVXString(block_time(block.creation_time()).c_str()),
                                                            KVXString(block_time(block.modification_time()).c_str())));
    g_state->preview->setObjectId(KVXString(guid_text(block.block_guid()).c_str()));
    g_state->preview->setParentObjectId(g_state->graphics->objectId());
    const double* m = block.matrix().elements();
    // The first two numbers of the triple change places: 100 and 200 give the extents {0, 0, 200,
    // 100}.
    const double extents[4] = {0, 0, double(block.int_triple()[1]), double(block.int_triple()[0])};
    g_state->preview->setGraphicAttributes(m, extents, nullptr, true, block.int_2(), 0, 0);
}

KVXToolkit::KVXResource* first_with_role(const char* role)
{
    // Walks the section's resources and stops at the first match. The result is null when there is
    // no list, when it is empty or when no resource has the role, so callers must test it.
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
        g_state->section->getResourcesByHREF());
    for (; resources && resources->valid(); resources->next())
        if (resources->value()->role() == KVXString(role))
            return resources->value();
    return nullptr;
}

void set_graphics_header(const WT_Block_Ref& block)
{
    g_state->graphics->setCreationTime(KVXString(block_time(block.creation_time()).c_str()));
    g_state->graphics->setModificationTime(KVXString(block_time(block.modification_time()).c_str()));
    g_state->graphics->setObjectId(KVXString(guid_text(block.block_guid()).c_str()));
}

WT_Result block_ref_action(WT_Block_Ref& block, WT_Stream& stream)
{
    try {
        // Any block but 344 ends the open markup before it is handled itself. Format 344 is let
        // through because it supplies the object id of the markup still being written.
        if (g_state->in_redline && block.format() != 344)
            finish_redline();
        switch (block.format()) {
        case 335:
            set_graphics_header(block);
            break;
        case 337:
            open_redline(block, stream);
            break;
        case 338:
        case 339:
            open_preview(block, stream);
            break;
        case 342:
            set_graphics_header(block);
            // open_preview copied the parent id the graphics had at that time, and the header
            // above has just replaced it. The first thumbnail and the first preview in the section
            // are pointed to the new id, and a missing one is skipped.
            for (const char* role : {"thumbnail", "preview"})
                if (KVXToolkit::KVXResource* image = first_with_role(role))
                    image->setParentObjectId(g_state->graphics->objectId());
            break;
        case 344:
            if (!g_state->markups.empty())
                g_state->markups.back()->setObjectId(KVXString(guid_text(block.block_guid()).c_str()));
            break;
        case 348:
            add_property("discipline", KVXString(guid_text(block.related_guid()).c_str()));
            break;
        default:
            break;
        }
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

WT_Result directory_action(WT_Directory&, WT_Stream&)
{
    finish_redline();
    return WT_Result::Success;
}

// Sorts the kinds of object into treatments: drawables widen the extents and are written,
// attributes wait in the desired rendition, and others are written as read, turned into properties
// or dropped. Install the handlers before the first object is fetched, since conversion happens
// only through them.
void install_actions(WT_Stream& stream)
{
    stream.polyline_action = &drawable_action<WT_Polyline>;
    stream.polygon_action = &drawable_action<WT_Polygon>;
    stream.polymarker_action = &drawable_action<WT_Polymarker>;
    stream.polytriangle_action = &drawable_action<WT_Triangle_Strip>;
    stream.gouraud_polyline_action = &drawable_action<WT_Gouraud_Polyline>;
    stream.gouraud_polytriangle_action = &drawable_action<WT_Gouraud_Triangle_Strip>;
    stream.contour_set_action = &drawable_action<WT_Contour>;
    stream.filled_ellipse_action = &drawable_action<WT_Filled_Ellipse>;
    stream.outline_ellipse_action = &drawable_action<WT_Outline_Ellipse>;
    stream.text_action = &drawable_action<WT_Text>;
    reinstall_drawable_image_actions(stream);

// The member name is used twice: pasted into the name of the stream's action slot, and as the
// accessor in WT_Attribute_State. Both must exist under the same name for a kind to be listed
// here.
#define KVX_CONVERTER_ATTRIBUTE(Kind, member) stream.member##_action = &attribute_action<Kind, &WT_Attribute_State::member>;
    KVX_CONVERTER_ATTRIBUTE(WT_Color, color)
    KVX_CONVERTER_ATTRIBUTE(WT_Color_Map, color_map)
    KVX_CONVERTER_ATTRIBUTE(WT_Code_Page, code_page)
    KVX_CONVERTER_ATTRIBUTE(WT_Dash_Pattern, dash_pattern)
    KVX_CONVERTER_ATTRIBUTE(WT_Fill, fill)
    KVX_CONVERTER_ATTRIBUTE(WT_Fill_Pattern, fill_pattern)
    KVX_CONVERTER_ATTRIBUTE(WT_Font, font)
    KVX_CONVERTER_ATTRIBUTE(WT_Font_Extension, font_extension)
    KVX_CONVERTER_ATTRIBUTE(WT_Layer, layer)
    KVX_CONVERTER_ATTRIBUTE(WT_Line_Pattern, line_pattern)
    KVX_CONVERTER_ATTRIBUTE(WT_Line_Style, line_style)
    KVX_CONVERTER_ATTRIBUTE(WT_Line_Weight, line_weight)
    KVX_CONVERTER_ATTRIBUTE(WT_Marker_Size, marker_size)
    KVX_CONVERTER_ATTRIBUTE(WT_Marker_Glyph, marker_glyph)
    KVX_CONVERTER_ATTRIBUTE(WT_Lines_Overwrite, lines_overwrite)
    KVX_CONVERTER_ATTRIBUTE(WT_Pen_Pattern, pen_pattern)
    KVX_CONVERTER_ATTRIBUTE(WT_Projection, projection)
    KVX_CONVERTER_ATTRIBUTE(WT_URL, url)
    KVX_CONVERTER_ATTRIBUTE(WT_Visibility, visibility)
    KVX_CONVERTER_ATTRIBUTE(WT_Node, node)
#undef KVX_CONVERTER_ATTRIBUTE

    stream.group_begin_action = &group_action<WT_Group_Begin>;
    stream.group_end_action = &group_action<WT_Group_End>;
    stream.viewport_action = &viewport_action;
    stream.units_action = &units_action;
    stream.plot_info_action = &plot_info_action;
    stream.background_action = &background_action;
    stream.origin_action = &origin_action;
    stream.named_view_action = &named_view_action;
    stream.named_view_list_action = &named_view_list_action;
    stream.embed_action = &write_action<WT_Embed>;
    stream.embedded_font_action = &write_action<WT_Embedded_Font>;
    stream.plot_optimized_action = &write_action<WT_Plot_Optimized>;
    stream.trusted_font_list_action = &write_action<WT_Trusted_Font_List>;
    stream.user_data_action = &write_action<WT_User_Data>;
    stream.view_action = &view_action;
    stream.unknown_action = &write_action<WT_Unrecognised_Opcode>;
    stream.author_action = &author_action;
    stream.creator_action = &creator_action;
    stream.description_action = &description_action;
    stream.keywords_action = &keywords_action;
    stream.comments_action = &comments_action;
    stream.copyright_action = &copyright_action;
    stream.subject_action = &subject_action;
    stream.created_action = &created_action;
    stream.modified_action = &modified_action;
    stream.source_created_action = &source_created_action;
    stream.source_modified_action = &source_modified_action;
    stream.title_action = &drop_action<WT_Title>;
    stream.source_filename_action = &drop_action<WT_Source_Filename>;
    stream.alignment_action = &drop_action<WT_Alignment>;
    stream.block_meaning_action = &drop_action<WT_Block_Meaning>;
    stream.encryption_action = &drop_action<WT_Encryption>;
    stream.filetime_action = &drop_action<WT_FileTime>;
    stream.guid_action = &drop_action<WT_Guid>;
    stream.inked_area_action = &drop_action<WT_Inked_Area>;
    stream.orientation_action = &drop_action<WT_Orientation>;
    stream.password_action = &drop_action<WT_Password>;
    stream.sign_data_action = &drop_action<WT_Sign_Data>;
    stream.block_ref_action = &block_ref_action;
    stream.directory_action = &directory_action;
}

} // namespace

// Reads the drawing once, with the installed actions doing the conversion as objects arrive, and
// leaves the result at the state's converted path. The state is published through g_state first
// because open_output and the actions reach it only there. It stays published until
// finish_markup_streams.
void process_stream(Conversion_State& state, const std::string& source)
{
    g_state = &state;
    struct stat status;
    if (stat(source.c_str(), &status) != 0) {
        std::printf("%s - no such file\n", source.c_str());
        // A drawing gone since it was tested gives no package, not an empty sheet.
        KVX_THROW(KVXCore::KVXIOException, u"The drawing to convert is gone", "KvxConverter::ProcessStream");
    }
    WT_Stream reading;
    reading.set_filename(source.c_str());
    reading.set_file_mode(WT_Stream::Read);
    state.reading = &reading;
    state.output = open_output(state.converted_path, false);
    // The result is kept and tested later. An output that cannot be opened throws, but a drawing
    // that cannot be opened only skips the reading loop.
    WT_Result opened = reading.open();
    reading.rendition().font() = WT_Font();
    if (!state.output)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to write the converted stream", "KvxConverter::ProcessStream");
    install_actions(reading);
    if (opened == WT_Result::Success) {
        // Any result but success ends the pass; what was converted stays.
        while (reading.fetch_next_object() == WT_Result::Success) {
        }
    }
    // A drawing that ends inside a markup block still gets its markup and
    // its main stream.
    finish_redline();
    reading.close();
    // The reading stream is local to this function, so the state must not keep its address after
    // the return.
    state.reading = nullptr;
    // Closing can fail even when the writes before it succeeded, so its result is kept. The stream
    // is released before the test, and the state no longer holds it when the exception is thrown.
    WT_Result closed = state.output->close();
    state.output.reset();
    if (closed != WT_Result::Success)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to write the converted stream", "KvxConverter::ProcessStream");
}

// Also serves a conversion that stopped early, for instance inside a markup while both output
// streams are held, since resetting an empty pointer does nothing. After the last line no action
// may run until process_stream sets g_state again.
void finish_markup_streams(Conversion_State& state)
{
    // The streams close before their files are removed.
    state.output.reset();
    state.main_output.reset();
    state.preview.reset();
    g_state = nullptr;
}

} // namespace KvxConverter
