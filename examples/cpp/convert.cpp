// Converts images into one PDF with the Quorvel library: convert OUTPUT.pdf IMAGE...
#include <iostream>
#include <quorvel/quorvel.h>

int main(int argc, char** argv) {
    if (argc < 3) return std::cerr << "usage: convert OUTPUT.pdf IMAGE...\n", 2;
    quorvel::Options options;
    options.title = "Converted with Quorvel";
    options.SetPageSize("A4");
    quorvel::Converter converter;
    const quorvel::Report report = converter.Convert({argv + 2, argv + argc}, argv[1], options);
    for (const auto& problem : report.problems) std::cerr << problem.input << ": " << problem.reason << "\n";
    if (!report.Wrote()) {
        // `error` says why the output was refused (it exists, cannot be written, ...); without one,
        // no input gave a page.
        std::cerr << "no PDF: " << (report.error.empty() ? "no input gave a page" : report.error) << "\n";
        return 1;
    }
    std::cout << report.pagesWritten << " pages with Quorvel " << quorvel::Version() << "\n";
}
