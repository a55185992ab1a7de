// libFuzzer target: any request URL is answered from the table or the
// fallback, and never with bytes the table does not hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include "page_request.hpp"

namespace {

using drovika::desktop::AssetTable;
using drovika::desktop::EmbeddedAsset;

// Compresses at quality 5 with a 22-bit window, then shrinks the output to the size the encoder
// reports.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Built once per process. rows point into streams and streams are made from files, so the members
// must stay in this order. The keys are already in byte order, as AssetTable requires.
struct Site {
  std::vector<std::string> files = {"app", "<html>index</html>", "<p>page</p>"};
  std::vector<std::vector<std::uint8_t>> streams = {brotli(files[0]), brotli(files[1]),
                                                    brotli(files[2])};
  std::vector<EmbeddedAsset> rows = {
      {"/assets/app.js", streams[0]}, {"/index.html", streams[1]}, {"/page.html", streams[2]}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Site site;
  const std::string url(reinterpret_cast<const char*>(data), size);
  const auto response = drovika::desktop::serve_page_request(AssetTable(site.rows), url);
  const std::string body(response.body.begin(), response.body.end());
  bool known = false;
  for (const auto& file : site.files) known = known || body == file;
  // Every input must yield 200 with a non-empty type and one of the three bodies, since
  // "/index.html" is always there to fall back to. abort reports the input to libFuzzer.
  if (response.status != 200 || !known || response.content_type.empty()) std::abort();
  return 0;
}
