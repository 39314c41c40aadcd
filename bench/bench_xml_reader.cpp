// The reader for network XML on hostile documents: its time on each, beside a bare expat pass over the same
// bytes (the parser alone, no tree: the floor), alternating which goes first, at 64 KiB and at the reader's
// bound (1 MiB); and at 64 KiB beside wxXmlDocument::Load, which the reader replaced (at the larger size wx
// takes seconds to minutes, or crashes on the deep nesting).
//
//   bench_xml_reader [runs]      (default 7; medians in milliseconds)
#include "unitlink/XmlReader.h"

#include "support/HostileXml.h"

#include <expat.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// `piece` repeated to about `bytes` bytes.
std::string Fill(const std::string& piece, size_t bytes)
{
    return hostilexml::Repeat(piece, bytes / piece.size());
}

struct Input
{
    const char* what;
    std::function<std::string(size_t)> make; // a document of about this many bytes
};

std::vector<Input> Inputs()
{
    const std::string open = "<methodResponse><params><param><value><string>";
    const std::string close = "</string></value></param></params></methodResponse>";
    return {
        {"carriage-return run in a text", [=](size_t n) { return open + std::string(n, '\r') + close; }},
        {"']' run in CDATA",
         [=](size_t n) { return open + "<![CDATA[" + std::string(n, ']') + "]]>" + close; }},
        {"short lines", [=](size_t n) { return open + Fill("a\n", n) + close; }},
        {"entities", [=](size_t n) { return open + Fill("&amp;", n) + close; }},
        {"attributes (refused)", [=](size_t n) { return "<r" + hostilexml::Attributes(n / 8) + "/>"; }},
        {"elements up to the node bound",
         [=](size_t n) { return "<r>" + Fill("<b/>", std::min<size_t>(n, 199990 * 4)) + "</r>"; }},
        {"deep nesting (refused)", [=](size_t n) { return Fill("<a>", n); }},
        {"UTF-16 with deep nesting (refused)",
         [=](size_t n) { return hostilexml::Wide(Fill("<a>", n / 2), 2, true); }},
        {"a real reply of many values",
         [=](size_t n)
         {
             return "<methodResponse><params><param>" +
                    Fill("<value><string>1.8.20090101</string></value>\n", n) +
                    "</param></params></methodResponse>";
         }},
    };
}

double Millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Reader(const std::string& text)
{
    wxXmlDocument document;
    XmlReader::Read(text.data(), text.size(), document);
}

void BareExpat(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    XML_ParserFree(parser);
}

void Wx(const std::string& text)
{
    wxLogNull quiet;
    wxXmlDocument document;
    wxMemoryInputStream in(text.data(), text.size());
    document.Load(in, "UTF-8");
}

// Medians of `a` and `b` over `runs` rounds, the first of each round alternating.
std::pair<double, double> Compare(const std::function<void()>& a, const std::function<void()>& b, int runs)
{
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i)
    {
        if (i % 2 == 0)
        {
            ta.push_back(Millis(a));
            tb.push_back(Millis(b));
        }
        else
        {
            tb.push_back(Millis(b));
            ta.push_back(Millis(a));
        }
    }
    return {Median(ta), Median(tb)};
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    printf("%-38s %9s %11s %11s %7s\n", "input", "bytes", "reader ms", "expat ms", "ratio");
    for (size_t size : {size_t(64 * 1024), size_t(1024 * 1024 - 200)})
        for (const Input& input : Inputs())
        {
            const std::string text = input.make(size);
            const auto [reader, expat] = Compare([&] { Reader(text); }, [&] { BareExpat(text); }, runs);
            printf("%-38s %9zu %11.2f %11.2f %7.2f\n", input.what, text.size(), reader, expat,
                   reader / expat);
        }
    printf("\n%-38s %9s %11s %11s %7s\n", "input", "bytes", "reader ms", "wx ms", "ratio");
    for (const Input& input : Inputs())
    {
        const std::string text = input.make(64 * 1024);
        const auto [reader, wxMs] = Compare([&] { Reader(text); }, [&] { Wx(text); }, 3);
        printf("%-38s %9zu %11.2f %11.2f %7.1f\n", input.what, text.size(), reader, wxMs, wxMs / reader);
    }
    return 0;
}
