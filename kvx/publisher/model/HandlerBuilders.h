/*
 * Declares the interfaces through which a caller obtains opcode handlers for attributes, geometry
 * and textures. The three classes share no base among themselves, so a builder that serves several
 * groups derives from each one it needs. The getters take no arguments and return a reference,
 * which leaves no null result to test for: a kind that is not supported shows itself by an
 * exception.
 */
#ifndef KVX_PUBLISHER_MODEL_HANDLERBUILDERS_H
#define KVX_PUBLISHER_MODEL_HANDLERBUILDERS_H

#include "kvx/publisher/model/OpcodeHandler.h"

namespace KVXToolkit {

// The three faces through which a 3D scene is edited opcode by opcode: each
// getter hands out a handler of its kind for the caller to fill. In these
// bases every getter raises KVXNotImplementedException "Handler not
// available in this builder"; a builder overrides the kinds it supports.
// The order of the operations is part of the interface.
class KVXAttributeHandlerBuilder {
public:
    // Virtual, so a builder may be deleted through a pointer to this base.
    virtual ~KVXAttributeHandlerBuilder();

    // The declaration order fixes the slots of the virtual table. Inserting or sorting getters
    // shifts the slots after them, and callers compiled against the earlier order would then reach
    // the wrong function.
    virtual BBaseOpcodeHandler& getCameraHandler();
    virtual BBaseOpcodeHandler& getColorHandler();
    virtual BBaseOpcodeHandler& getColorMapHandler();
    virtual BBaseOpcodeHandler& getColorRGBHandler();
    virtual BBaseOpcodeHandler& getEdgePatternHandler();
    virtual BBaseOpcodeHandler& getEdgeWeightHandler();
    virtual BBaseOpcodeHandler& getFacePatternHandler();
    virtual BBaseOpcodeHandler& getHandednessHandler();
    virtual BBaseOpcodeHandler& getHeuristicsHandler();
    virtual BBaseOpcodeHandler& getLinePatternHandler();
    virtual BBaseOpcodeHandler& getLineStyleHandler();
    virtual BBaseOpcodeHandler& getLineWeightHandler();
    virtual BBaseOpcodeHandler& getMarkerSizeHandler();
    virtual BBaseOpcodeHandler& getMarkerSymbolHandler();
    virtual BBaseOpcodeHandler& getModellingMatrixHandler();
    virtual BBaseOpcodeHandler& getRenderingOptionsHandler();
    virtual BBaseOpcodeHandler& getSelectabilityHandler();
    virtual BBaseOpcodeHandler& getTextAlignmentHandler();
    virtual BBaseOpcodeHandler& getTextFontHandler();
    virtual BBaseOpcodeHandler& getTextPathHandler();
    virtual BBaseOpcodeHandler& getTextSpacingHandler();
    virtual BBaseOpcodeHandler& getUserOptionsHandler();
    // Stands after getUserOptionsHandler, so the list is not strictly alphabetical; leave it that
    // way.
    virtual BBaseOpcodeHandler& getUnicodeOptionsHandler();
    virtual BBaseOpcodeHandler& getVisibilityHandler();
    virtual BBaseOpcodeHandler& getWindowHandler();
    virtual BBaseOpcodeHandler& getWindowFrameHandler();
    virtual BBaseOpcodeHandler& getWindowPatternHandler();
    // Named as an action, but it returns a handler like the getters and its base version raises
    // the same exception.
    virtual BBaseOpcodeHandler& openLocalLightAttributes();
    virtual BBaseOpcodeHandler& closeLocalLightAttributes();
    // Last in the table although its name would sort before getVisibilityHandler.
    virtual BBaseOpcodeHandler& getViewHandler();
};

// Independent of the attribute builder: overriding getters there has no effect on these. The same
// rule on order holds here.
class KVXGeometryHandlerBuilder {
public:
    virtual ~KVXGeometryHandlerBuilder();

    virtual BBaseOpcodeHandler& getAreaLightHandler();
    virtual BBaseOpcodeHandler& getCircleHandler();
    virtual BBaseOpcodeHandler& getCircularArcHandler();
    virtual BBaseOpcodeHandler& getCircularChordHandler();
    virtual BBaseOpcodeHandler& getCircularWedgeHandler();
    virtual BBaseOpcodeHandler& getClipRectangleHandler();
    virtual BBaseOpcodeHandler& getClipRegionHandler();
    virtual BBaseOpcodeHandler& getCuttingPlaneHandler();
    virtual BBaseOpcodeHandler& getCylinderHandler();
    virtual BBaseOpcodeHandler& getDistantLightHandler();
    virtual BBaseOpcodeHandler& getEllipseHandler();
    virtual BBaseOpcodeHandler& getEllipticalArcHandler();
    virtual BBaseOpcodeHandler& getGlyphDefinitionHandler();
    virtual BBaseOpcodeHandler& getGridHandler();
    virtual BBaseOpcodeHandler& getImageHandler();
    virtual BBaseOpcodeHandler& getLineHandler();
    virtual BBaseOpcodeHandler& getLocalLightHandler();
    virtual BBaseOpcodeHandler& getMarkerHandler();
    virtual BBaseOpcodeHandler& getMeshHandler();
    virtual BBaseOpcodeHandler& getNURBSCurveHandler();
    virtual BBaseOpcodeHandler& getNURBSSurfaceHandler();
    virtual BBaseOpcodeHandler& getPolyCylinderHandler();
    virtual BBaseOpcodeHandler& getPolygonHandler();
    virtual BBaseOpcodeHandler& getPolylineHandler();
    virtual BBaseOpcodeHandler& getShellHandler();
    virtual BBaseOpcodeHandler& getSphereHandler();
    virtual BBaseOpcodeHandler& getSpotLightHandler();
    virtual BBaseOpcodeHandler& getTextHandler();
    virtual BBaseOpcodeHandler& getTextWithEncodingHandler();
};

// The smallest of the three groups; a builder without textures can leave both getters as they are
// and callers get the exception.
class KVXFeatureHandlerBuilder {
public:
    virtual ~KVXFeatureHandlerBuilder();

    virtual BBaseOpcodeHandler& getTextureHandler();
    virtual BBaseOpcodeHandler& getTextureMatrixHandler();
};

} // namespace KVXToolkit

#endif
