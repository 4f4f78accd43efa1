// The attribute forms of the clip and measure XML: what our writer makes is
// read by xmllint and Python's ElementTree, and what ElementTree writes with
// attributes left out, cut short or in Windows-1252 reads to the defaults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "scene/clip/xml_attributes.h"
#include "tests/support/comma_locale.h"
#include "tests/support/shell.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cColour;
using tV = Base::cVector3<float>;

class cXmlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw_clip_xml_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { shellRun("rm -rf '" + dir_ + "'"); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs Python on a script that gets the folder as sys.argv[1].
  std::string python(const std::string& script) {
    const std::string path = write("script.py", script);
    std::string out;
    EXPECT_EQ(shellRun("PYTHONIOENCODING=utf-8 python3 '" + path + "' '" + dir_ + "'", &out), 0) << out;
    return out;
  }

  std::string dir_;
};

TEST_F(cXmlFiles, WrittenFormsAreWellFormedAndReadByElementTreeInOrder) {
  TiXmlElement element("Forms");
  // A name in Windows-1252 ("Café") with a control character a document
  // cannot hold.
  xmlWriteString(element, "name", std::string("Caf\xE9\x01 <&\">", 10));
  xmlWriteFloat(element, "float", 0.1f);
  xmlWriteVector(element, "vector", tV(1.5f, -2.0f, 1e-7f));
  xmlWriteColour(element, "colour", cColour(1, 2, 3, 255));
  xmlWriteBool(element, "yes", true);
  xmlWriteBool(element, "no", false);
  const std::string path = write("forms.xml", xmlPrint(element));

  std::string lint;
  EXPECT_EQ(shellRun("xmllint --noout '" + path + "' 2>&1", &lint), 0) << lint;
  const std::string out = python(
      "import sys, xml.etree.ElementTree as ET\n"
      "e = ET.parse(sys.argv[1] + '/forms.xml').getroot()\n"
      "print(e.tag)\n"
      "for k, v in e.attrib.items(): print(k + '=' + v)\n");
  EXPECT_EQ(out,
            "Forms\nname=Caf\xC3\xA9 <&\">\nfloat=0.1\nvector=(1.5,-2,1e-07)\ncolour=(1,2,3,255)\nyes=1\nno=0\n");
}

TEST_F(cXmlFiles, NumbersAreWrittenAndReadInTheCLocale) {
  TiXmlElement element("Forms");
  {
    cCommaLocale comma;
    ASSERT_TRUE(comma.active()) << cCommaLocale::kMissing;
    xmlWriteFloat(element, "float", 2.5f);
    xmlWriteVector(element, "vector", tV(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(xmlReadFloat(element, "float"), 2.5f);
    EXPECT_EQ(xmlReadVector(element, "vector").y, 0.5f);
  }
  EXPECT_STREQ(element.Attribute("float"), "2.5");
  EXPECT_STREQ(element.Attribute("vector"), "(0.25,0.5,0.75)");
}

TEST_F(cXmlFiles, ElementTreeDocumentsWithMissingAndPartialAttributesReadToTheDefaults) {
  python(
      "import sys, xml.etree.ElementTree as ET\n"
      "e = ET.Element('Forms', {'vector': '(1,2', 'colour': '(10,20', 'float': 'x1',\n"
      "                         'f': 'F', 'false': 'FALSE', 'zero': '0', 'text': 'no', 'empty': ''})\n"
      "ET.ElementTree(e).write(sys.argv[1] + '/partial.xml', encoding='utf-8', xml_declaration=True)\n");
  TiXmlDocument document;
  ASSERT_TRUE(xmlParse(document, read(dir_ + "/partial.xml")));
  const TiXmlElement& e = *document.RootElement();

  EXPECT_EQ(xmlReadString(e, "missing"), "");
  EXPECT_EQ(xmlReadFloat(e, "missing"), 0.0f);
  EXPECT_EQ(xmlReadFloat(e, "float"), 0.0f);
  const tV vector = xmlReadVector(e, "vector");
  EXPECT_EQ(vector.x, 1.0f);
  EXPECT_EQ(vector.y, 2.0f);
  EXPECT_EQ(vector.z, 0.0f);
  const tV none = xmlReadVector(e, "missing");
  EXPECT_EQ(none.x + none.y + none.z, 0.0f);
  EXPECT_EQ(xmlReadColour(e, "missing"), cColour(255, 255, 255, 255));
  EXPECT_EQ(xmlReadColour(e, "colour"), cColour(10, 20, 0, 255));

  const struct {
    const char* name;
    bool value;
  } bools[] = {{"missing", false}, {"f", false}, {"false", false}, {"zero", false}, {"text", true}, {"empty", true}};
  for (const auto& b : bools) EXPECT_EQ(xmlReadBool(e, b.name), b.value) << b.name;
}

TEST(cXmlText, TextThatIsNotUtf8IsReadAsWindows1252) {
  // Valid UTF-8 passes unchanged, a stray byte turns the whole text over.
  EXPECT_EQ(textToUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
  EXPECT_EQ(textToUtf8("\x80 \x9F \xE9"), "\xE2\x82\xAC \xC5\xB8 \xC3\xA9");
  // Overlong forms and surrogates are not UTF-8.
  EXPECT_EQ(textToUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
  EXPECT_EQ(textToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");

  TiXmlDocument document;
  ASSERT_TRUE(xmlParse(document, "<M name=\"Stra\xDF" "e\"/>"));
  EXPECT_EQ(xmlReadString(*document.RootElement(), "name"), "Stra\xC3\x9F" "e");
  EXPECT_FALSE(xmlParse(document, "<M name="));
}

// A text that ends one byte before a page the process may not read.
class cGuardedText {
 public:
  explicit cGuardedText(const std::string& text) {
    page_ = size_t(::sysconf(_SC_PAGESIZE));
    void* map = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<char*>(map);
    ::mprotect(base_ + page_, page_, PROT_NONE);
    text_ = base_ + page_ - (text.size() + 1);
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~cGuardedText() {
    if (base_) ::munmap(base_, 2 * page_);
  }
  const char* c_str() const { return text_; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
  char* text_ = nullptr;
};

// TinyXML 2.6.2 takes a UTF-8 lead byte for a whole sequence and steps over
// every byte it claims: a lead byte that ends the text of a UTF-8 document
// takes it past the terminating zero (this 28-byte text is also a seed of
// the layer and snapshot XML fuzz targets). What xmlParse hands TinyXML
// never ends in one.
TEST(cXmlText, ALeadByteAtTheEndNeverTakesTinyXmlPastTheText) {
  const std::string text = std::string("<?xml version=\"1.0\"?><a b=\"") + '\xE5';
  ASSERT_EQ(text.size(), 28u);

  const cGuardedText raw(text);
  ASSERT_NE(raw.c_str(), nullptr);
  EXPECT_DEATH(TiXmlDocument().Parse(raw.c_str()), "") << "TinyXML no longer reads past such a text";

  const cGuardedText cleaned(textToUtf8(text));
  ASSERT_NE(cleaned.c_str(), nullptr);
  TiXmlDocument document;
  document.Parse(cleaned.c_str(), nullptr, TIXML_ENCODING_UTF8);
  EXPECT_TRUE(document.Error());
  EXPECT_FALSE(xmlParse(document, text));
}

}  // namespace
}  // namespace Tarnwick::Test
