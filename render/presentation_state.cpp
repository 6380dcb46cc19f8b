// The drawing's own state: the loaded picture handles.
#include "render/render.h"
#include "render/render_resources.h"

DrawingResources drawingResources;

int pulseOpacity(int outlinePulse) {
    return outlinePulse < 256 ? outlinePulse : 512 - outlinePulse;
}

void resetDrawingResources() {
    drawingResources = DrawingResources{};
}
