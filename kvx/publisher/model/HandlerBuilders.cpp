/*
 * Supplies the default body of each getter in the three handler builder bases, and each of those
 * bodies raises KVXNotImplementedException. A macro stamps out the definitions, so a getter
 * differs from its neighbours only in its class and in the name it reports. A derived builder that
 * overrides a getter replaces the raising body for that kind alone. Calls for other kinds still
 * end in the exception, not in a null or dummy handler.
 */
#include "kvx/publisher/model/HandlerBuilders.h"

#include "kvxcore/base/Exception.h"

namespace KVXToolkit {

namespace {

// The getters return a reference yet contain no return statement. Marking this function as not
// returning tells the compiler that control cannot run off their end, so it must leave by an
// exception on every path.
[[noreturn]] void notAvailable(const char* function)
{
    // The message is the same for each getter; the function argument is what tells a maintainer
    // which kind was asked for and on which builder base.
    KVX_THROW(KVXCore::KVXNotImplementedException, u"Handler not available in this builder", function);
}

} // namespace

// Each getter names itself in what it raises.
#define KVX_NOT_AVAILABLE(Builder, Getter)                                                                   \
    BBaseOpcodeHandler& Builder::Getter()                                                                    \
    {                                                                                                        \
        notAvailable("KVXToolkit::" #Builder "::" #Getter);                                                  \
    }

// Defined here, not in the header. The destructor is the first virtual function of the class that
// is not inline, so compilers that follow the Itanium C++ ABI emit the class's virtual table with
// this file.
KVXAttributeHandlerBuilder::~KVXAttributeHandlerBuilder() = default;

// The macro pastes both arguments into a definition and also turns them into text, so this line
// reports "KVXToolkit::KVXAttributeHandlerBuilder::getCameraHandler". A getter added to the header
// needs a line here as well, or the virtual table refers to a function that does not exist and
// linking fails.
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getCameraHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getColorHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getColorMapHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getColorRGBHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getEdgePatternHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getEdgeWeightHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getFacePatternHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getHandednessHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getHeuristicsHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getLinePatternHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getLineStyleHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getLineWeightHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getMarkerSizeHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getMarkerSymbolHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getModellingMatrixHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getRenderingOptionsHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getSelectabilityHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getTextAlignmentHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getTextFontHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getTextPathHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getTextSpacingHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getUserOptionsHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getUnicodeOptionsHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getVisibilityHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getWindowHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getWindowFrameHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getWindowPatternHandler)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, openLocalLightAttributes)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, closeLocalLightAttributes)
KVX_NOT_AVAILABLE(KVXAttributeHandlerBuilder, getViewHandler)

KVXGeometryHandlerBuilder::~KVXGeometryHandlerBuilder() = default;

// The reported name holds the base class, even when the call came through a derived builder that
// left this kind alone.
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getAreaLightHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCircleHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCircularArcHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCircularChordHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCircularWedgeHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getClipRectangleHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getClipRegionHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCuttingPlaneHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getCylinderHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getDistantLightHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getEllipseHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getEllipticalArcHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getGlyphDefinitionHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getGridHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getImageHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getLineHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getLocalLightHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getMarkerHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getMeshHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getNURBSCurveHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getNURBSSurfaceHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getPolyCylinderHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getPolygonHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getPolylineHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getShellHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getSphereHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getSpotLightHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getTextHandler)
KVX_NOT_AVAILABLE(KVXGeometryHandlerBuilder, getTextWithEncodingHandler)

KVXFeatureHandlerBuilder::~KVXFeatureHandlerBuilder() = default;

// These are the last uses of the macro, which is undefined right after them so that its name does
// not reach further code.
KVX_NOT_AVAILABLE(KVXFeatureHandlerBuilder, getTextureHandler)
KVX_NOT_AVAILABLE(KVXFeatureHandlerBuilder, getTextureMatrixHandler)

#undef KVX_NOT_AVAILABLE

} // namespace KVXToolkit
