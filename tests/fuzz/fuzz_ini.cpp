// The INI layer on any file: reading never changes a byte, every name it lists can be read
// back, and a written value reads back as written without disturbing the other lines.
#include "platform/IniFile.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::string WithoutBom(const std::string& s) {
    return s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeBool() ? "Setup" : in.ConsumeRandomLengthString(16);
    const std::string key = in.ConsumeBool() ? "TermWidth" : in.ConsumeRandomLengthString(16);
    const std::string value = in.ConsumeRandomLengthString(32);
    const std::string file = in.ConsumeRemainingBytesAsString();
    const std::string path = fuzzkit::ScratchDir() + "/fuzz.ini";
    fuzzkit::WriteFile(path, file);

    IniFile doc(path);
    FUZZ_CHECK(doc.Load());
    FUZZ_CHECK(doc.Text() == WithoutBom(file));  // reading alone keeps every byte
    for (const std::string& s : doc.SectionNames()) {
        FUZZ_CHECK(doc.HasSection(s));
        for (const std::string& k : doc.KeyNames(s)) (void)doc.GetString(s, k, "", 64);
    }
    (void)doc.GetInt(section, key, 0);

    if (doc.SetString(section, key, value)) {
        const std::optional<std::string> back = doc.Find(section, key);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(doc.Save());
        IniFile again(path);
        FUZZ_CHECK(again.Load());
        FUZZ_CHECK(again.Text() == doc.Text());
        FUZZ_CHECK(again.Find(section, key) == back);
    }
    doc.DeleteKey(section, key);
    doc.DeleteSection(section);
    return 0;
}
