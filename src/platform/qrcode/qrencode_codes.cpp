#include "platform/qrcode/qrencode_codes.h"

#include <qrencode.h>

#include "platform/posix/loaded_library.h"
#include "platform/text/cp437.h"

namespace merivand {

namespace {

// The calls the card needs, typed from the library's own header.
struct QrencodeLibrary {
  QRinput* (*newInput)(int version, QRecLevel level);
  int (*appendEci)(QRinput* input, unsigned int eci);
  int (*append)(QRinput* input, QRencodeMode mode, int size, const unsigned char* data);
  QRcode* (*encodeInput)(QRinput* input);
  void (*freeInput)(QRinput* input);
  void (*free)(QRcode* code);
};

// The extended channel that tells a reader the bytes are UTF-8; without it
// readers guess, and take the bytes of an accented letter for Japanese.
constexpr unsigned int kUtf8Eci = 26;

// Loaded once, never unloaded; nullptr when it is not installed.
const QrencodeLibrary* Library() {
  static const QrencodeLibrary* const loaded = []() -> const QrencodeLibrary* {
    void* handle = dlopen("libqrencode.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static QrencodeLibrary library{};
    const bool complete = BindCall(handle, "QRinput_new2", library.newInput) &&
                          BindCall(handle, "QRinput_appendECIheader", library.appendEci) &&
                          BindCall(handle, "QRinput_append", library.append) &&
                          BindCall(handle, "QRcode_encodeInput", library.encodeInput) &&
                          BindCall(handle, "QRinput_free", library.freeInput) &&
                          BindCall(handle, "QRcode_free", library.free);
    if (!complete) {
      dlclose(handle);
      return nullptr;
    }
    return &library;
  }();
  return loaded;
}

QRecLevel LevelOf(QrLevel level) {
  switch (level) {
    case QrLevel::L:
      return QR_ECLEVEL_L;
    case QrLevel::M:
      return QR_ECLEVEL_M;
    case QrLevel::Q:
      return QR_ECLEVEL_Q;
    case QrLevel::H:
      return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_L;
}

}  // namespace

std::string CodeTextOf(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (const char c : cp437) {
    if (c == '\r' || c == '\n') {
      utf8.push_back(c);
    } else {
      AppendUtf8(utf8, UnicodeOf(static_cast<std::uint8_t>(c)));
    }
  }
  return utf8;
}

QrCodes::Outcome QrencodeCodes::Make(std::string_view text, QrLevel level, QrSymbol& symbol) {
  const QrencodeLibrary* library = Library();
  if (library == nullptr) return Outcome::NoLibrary;
  const std::string utf8 = CodeTextOf(text);
  // Version 0: the smallest that holds the bytes, in one 8-bit segment;
  // plain ASCII needs no word on its character set.
  QRinput* input = library->newInput(0, LevelOf(level));
  if (input == nullptr) return Outcome::TooMuch;
  const bool ascii = utf8.size() == text.size();
  QRcode* code = nullptr;
  if ((ascii || library->appendEci(input, kUtf8Eci) == 0) &&
      library->append(input, QR_MODE_8, static_cast<int>(utf8.size()),
                      reinterpret_cast<const unsigned char*>(utf8.data())) == 0)
    code = library->encodeInput(input);
  library->freeInput(input);
  if (code == nullptr) return Outcome::TooMuch;
  symbol.size = code->width;
  const auto modules = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  symbol.dark.assign(modules, false);
  // The lowest bit of each module's byte is its colour: 1 is dark.
  for (std::size_t i = 0; i < modules; ++i) symbol.dark[i] = (code->data[i] & 1U) != 0;
  library->free(code);
  return Outcome::Made;
}

QrencodeCodes& QrencodeCodes::Shared() {
  static QrencodeCodes codes;
  return codes;
}

}  // namespace merivand
