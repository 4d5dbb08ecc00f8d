#ifndef Y2D_DRAWINGSETTINGS_H
#define Y2D_DRAWINGSETTINGS_H

#include "y2d/attributes/Background.h"
#include "y2d/settings/InkedArea.h"
#include "y2d/settings/PenPatOptions.h"
#include "y2d/settings/PlotOptimized.h"
#include "y2d/settings/View.h"

#include <cstdint>

// The attributes of the drawing as a whole, with a change mask of their
// own. Every sync of a rendition first writes those that changed, whatever
// else it is asked for.
class WT_Drawing_Settings {
public:
    enum Change_Bit : uint32_t {
        View_Bit = 0x1,
        Background_Bit = 0x2,
        Plot_Optimized_Bit = 0x4,
        Inked_Area_Bit = 0x8,
        PenPat_Options_Bit = 0x10,
    };

    // The changing accessors mark the member's bit; the read-only ones do not.
    WT_View& view()
    {
        _changed |= View_Bit;
        return _view;
    }
    const WT_View& view() const { return _view; }
    WT_Background& background()
    {
        _changed |= Background_Bit;
        return _background;
    }
    const WT_Background& background() const { return _background; }
    WT_Plot_Optimized& plot_optimized()
    {
        _changed |= Plot_Optimized_Bit;
        return _plot_optimized;
    }
    const WT_Plot_Optimized& plot_optimized() const { return _plot_optimized; }
    WT_Inked_Area& inked_area()
    {
        _changed |= Inked_Area_Bit;
        return _inked_area;
    }
    const WT_Inked_Area& inked_area() const { return _inked_area; }
    WT_PenPat_Options& penpat_options()
    {
        _changed |= PenPat_Options_Bit;
        return _penpat_options;
    }
    const WT_PenPat_Options& penpat_options() const { return _penpat_options; }

    uint32_t changed_mask() const { return _changed; }

    // Clears the mask and writes the members it named.
    WT_Result sync(WT_Stream& stream)
    {
        if (_changed == 0)
            return WT_Result::Success;
        uint32_t bits = _changed;
        _changed = 0;
        return sync_members(stream, bits);
    }
    // Syncs the members whose bits are set, lowest bit first; the first
    // failure ends it.
    WT_Result sync_members(WT_Stream& stream, uint32_t bits) const;

private:
    uint32_t _changed = 0;
    WT_Background _background;
    WT_Inked_Area _inked_area;
    WT_PenPat_Options _penpat_options;
    WT_Plot_Optimized _plot_optimized;
    WT_View _view;
};

#endif
