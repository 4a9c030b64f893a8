// cairo, loaded with dlopen the first time a PDF page is drawn: the program
// pays nothing for it (nor for the font and image libraries it pulls in)
// until then. Only the calls the PDF pages need, typed from cairo's own
// headers.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

namespace merivand {

struct CairoLibrary {
  cairo_surface_t* (*pdfSurfaceCreateForStream)(cairo_write_func_t write, void* closure, double width, double height);
  void (*pdfSurfaceSetMetadata)(cairo_surface_t* surface, cairo_pdf_metadata_t metadata, const char* utf8);
  cairo_status_t (*surfaceStatus)(cairo_surface_t* surface);
  void (*surfaceFinish)(cairo_surface_t* surface);
  void (*surfaceDestroy)(cairo_surface_t* surface);
  cairo_t* (*create)(cairo_surface_t* target);
  cairo_status_t (*status)(cairo_t* cr);
  void (*destroy)(cairo_t* cr);
  void (*selectFontFace)(cairo_t* cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight);
  void (*setFontSize)(cairo_t* cr, double size);
  void (*setSourceRgb)(cairo_t* cr, double red, double green, double blue);
  void (*moveTo)(cairo_t* cr, double x, double y);
  void (*showText)(cairo_t* cr, const char* utf8);
  void (*rectangle)(cairo_t* cr, double x, double y, double width, double height);
  void (*fill)(cairo_t* cr);
  void (*showPage)(cairo_t* cr);

  // The library, loaded at the first call; nullptr when it is not installed.
  // Never unloaded.
  static const CairoLibrary* Get();
};

}  // namespace merivand
