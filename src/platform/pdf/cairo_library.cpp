/*
 * Binds the cairo calls by name into one static table, all or none, and hands out a pointer to it;
 * null makes DrawPdf answer NoLibrary.
 */
#include "platform/pdf/cairo_library.h"

#include <dlfcn.h>

#include "platform/posix/loaded_library.h"

namespace merivand {

namespace {

const CairoLibrary* Load() {
  void* handle = dlopen("libcairo.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static CairoLibrary library{};
  CairoLibrary& l = library;
  // The chain stops at the first name that fails to bind, so one absent call rejects the whole
  // library.
  const bool complete =
      BindCall(handle, "cairo_pdf_surface_create_for_stream", l.pdfSurfaceCreateForStream) &&
      BindCall(handle, "cairo_pdf_surface_set_metadata", l.pdfSurfaceSetMetadata) &&
      BindCall(handle, "cairo_surface_status", l.surfaceStatus) &&
      BindCall(handle, "cairo_surface_finish", l.surfaceFinish) &&
      BindCall(handle, "cairo_surface_destroy", l.surfaceDestroy) && BindCall(handle, "cairo_create", l.create) &&
      BindCall(handle, "cairo_status", l.status) && BindCall(handle, "cairo_destroy", l.destroy) &&
      BindCall(handle, "cairo_select_font_face", l.selectFontFace) &&
      BindCall(handle, "cairo_set_font_size", l.setFontSize) &&
      BindCall(handle, "cairo_set_source_rgb", l.setSourceRgb) && BindCall(handle, "cairo_move_to", l.moveTo) &&
      BindCall(handle, "cairo_show_text", l.showText) && BindCall(handle, "cairo_rectangle", l.rectangle) &&
      BindCall(handle, "cairo_fill", l.fill) && BindCall(handle, "cairo_show_page", l.showPage);
  if (!complete) {
    // Pointers already bound may dangle from here on; returning null keeps the half-filled table
    // out of reach.
    dlclose(handle);
    return nullptr;
  }
  return &library;
}

}  // namespace

const CairoLibrary* CairoLibrary::Get() {
  // Initialised once, even with several threads calling; a null result is kept too, so a failed
  // load is not retried.
  static const CairoLibrary* const loaded = Load();
  return loaded;
}

}  // namespace merivand
