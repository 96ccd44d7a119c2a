// The outline of the selection fill: a rounded rectangle standing at a given
// rectangle, insettable so that its border is stroked inside the edge.
#pragma once

#include "sidebar/SidebarRect.h"

namespace tavro {

struct SelectionFillShape {
    SidebarRect rect;
    double inset = 0;
    double radius = 8;

    // The rounded rectangle to draw and its corner radius. A fill squeezed
    // narrower than twice its inset (a spring overshooting toward an empty
    // rectangle can give even a negative width) is drawn at zero width or
    // height, never inside out.
    SidebarRect outline() const;
    double cornerRadius() const;
};

} // namespace tavro
