// Turns the page's build output into the host's embedded page store: every
// file becomes one Brotli stream written beside a C++ source that includes
// the streams with .incbin and lists them in a table.
#include <brotli/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sha256.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileIfChanged(const fs::path& path, const std::string& bytes) {
  if (fs::exists(path)) {
    auto old = readFile(path);
    if (std::string(old.begin(), old.end()) == bytes) return;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string compress(const std::vector<std::uint8_t>& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// The stream of `bytes`, reused from the blob folder when the last run
// compressed the same bytes (its digest written beside the stream): the
// large media stay as they are while the page's script changes, and the
// strongest compression of them takes half a minute.
std::string compressOrReuse(const std::vector<std::uint8_t>& bytes, const fs::path& blob) {
  const std::string digest = velvor::base64Encode(velvor::sha256(bytes)) + " q" + std::to_string(BROTLI_MAX_QUALITY);
  fs::path digestFile = blob;
  digestFile += ".source";
  if (fs::exists(blob) && fs::exists(digestFile)) {
    const auto recorded = readFile(digestFile);
    if (std::string(recorded.begin(), recorded.end()) == digest) {
      const auto stream = readFile(blob);
      return {stream.begin(), stream.end()};
    }
  }
  std::string stream = compress(bytes);
  // The digest goes first and comes back last: a stream cut short by an
  // interrupted run is never taken for a finished one.
  fs::remove(digestFile);
  writeFileIfChanged(blob, stream);
  writeFileIfChanged(digestFile, digest);
  return stream;
}

std::string cString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pagestore-gen <page-dir> <output.cpp> <blob-dir> (compile the output with -Wa,-I<blob-dir>)\n";
    return 2;
  }
  try {
    const fs::path pageDir = argv[1];
    const fs::path output = argv[2];
    const fs::path blobDir = argv[3];
    fs::create_directories(blobDir);

    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(pageDir)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());

    std::string scriptHash;
    std::ostringstream blobs, table;
    int index = 0;
    for (const auto& file : files) {
      std::string key = "/" + fs::relative(file, pageDir).generic_string();
      auto bytes = readFile(file);
      if (key.starts_with("/assets/") && key.ends_with(".js")) {
        if (!scriptHash.empty()) throw std::runtime_error("more than one page script in " + pageDir.string());
        scriptHash = velvor::scriptHashSource(bytes);
      }
      std::string blobName = "entry" + std::to_string(index) + ".br";
      std::string stream = compressOrReuse(bytes, blobDir / blobName);
      std::string symbol = "velvor_page_entry" + std::to_string(index);
      // The digest makes this source change whenever a stream changes, so the
      // object that includes the streams is rebuilt.
      auto streamDigest = velvor::sha256(
          {reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
      blobs << "  // " << key << " " << velvor::base64Encode(streamDigest) << "\n"
            << "  \".global " << symbol << "\\n.balign 16\\n" << symbol << ":\\n\"\n"
            << "  \".incbin \\\"" << blobName << "\\\"\\n\"\n"
            << "  \".global " << symbol << "_end\\n" << symbol << "_end:\\n\"\n";
      table << "      {" << cString(key) << ", {" << symbol << ", static_cast<std::size_t>("
            << symbol << "_end - " << symbol << ")}, " << bytes.size() << "u},\n";
      ++index;
    }
    if (scriptHash.empty()) throw std::runtime_error("no page script under " + pageDir.string() + "/assets");

    std::ostringstream source;
    source << "// Generated from the page's build output; do not edit.\n"
           << "#include \"embeddedPageStore.h\"\n\n"
           << "__asm__(\n  \".section .rodata\\n\"\n" << blobs.str() << "  \".previous\\n\");\n\n"
           << "extern \"C\" {\n";
    for (int i = 0; i < index; ++i) {
      source << "extern const std::uint8_t velvor_page_entry" << i << "[], velvor_page_entry" << i
             << "_end[];\n";
    }
    source << "}\n\nnamespace velvor {\n\n"
           << "std::shared_ptr<const PageStore> embeddedPageStore() {\n"
           << "  return std::make_shared<const PageStore>(std::vector<PageStoreEntry>{\n"
           << table.str() << "  }, " << cString(scriptHash) << ");\n}\n\n}  // namespace velvor\n";
    writeFileIfChanged(output, source.str());
    std::cout << "page store: " << index << " files, script " << scriptHash << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "pagestore-gen: " << error.what() << "\n";
    return 1;
  }
}
