// quorvel._quorvel: the public C++ API for the Python package. Arguments are checked and outputs
// handled in quorvel/__init__.py; here a conversion runs on a thread of its own with the GIL
// released, while the calling thread hands its progress to Python and looks for signals, so
// Ctrl+C stops it after the current page and a progress callback may raise.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <tuple>

#include "quorvel/quorvel.h"

namespace py = pybind11;

namespace {

// Progress of the converting thread, handed to the calling thread. With a callback, the
// converting thread waits until its call has been made, so a callback sees every input before
// the next one starts and a stop it asks for (by raising) comes before that input.
class QueuedProgress : public quorvel::Progress {
public:
    explicit QueuedProgress(bool waitForCallback) : wait_(waitForCallback) {}
    struct Done {
        std::size_t done, total, input;
    };
    void InputDone(std::size_t done, std::size_t total, std::size_t input) override {
        std::unique_lock lock(mutex_);
        queue_.push_back({done, total, input});
        const std::size_t mine = ++queued_;
        wake_.notify_all();
        if (wait_) wake_.wait(lock, [&] { return handled_ >= mine; });
    }
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
    }
    // Waits until something is queued, the run ends, or `timeout` passes; takes the queue.
    bool Wait(std::chrono::milliseconds timeout, std::deque<Done>& taken) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, timeout, [&] { return finished_ || !queue_.empty(); });
        taken.swap(queue_);
        return finished_;
    }
    // The calls taken last have been made (or dropped): the converting thread goes on.
    void Handled(std::size_t count) {
        if (count == 0) return;
        {
            std::lock_guard lock(mutex_);
            handled_ += count;
        }
        wake_.notify_all();
    }

    // No more calls will be made: nothing waits for them.
    void Abandon() { Handled(static_cast<std::size_t>(-1) / 2); }

private:
    const bool wait_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Done> queue_;
    std::size_t queued_ = 0;
    std::size_t handled_ = 0;
    bool finished_ = false;
};

// A str path as the file system takes it (names that are not UTF-8 come as surrogate escapes).
std::string FileSystemName(const py::handle& text) {
    const py::bytes encoded = py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(text.ptr()));
    if (!encoded) throw py::error_already_set();
    return encoded;
}

// Text that may hold file names, as Python shows file names.
py::str FileSystemText(const std::string& text) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// ConversionError.kind of a report's error (the Python names of quorvel::Report::Error).
const char* ErrorKind(quorvel::Report::Error error) {
    switch (error) {
    case quorvel::Report::Error::None: return "";
    case quorvel::Report::Error::Options: return "options";
    case quorvel::Report::Error::OutputExists: return "output-exists";
    case quorvel::Report::Error::OutputIsInput: return "output-is-input";
    case quorvel::Report::Error::CannotWrite: return "cannot-write";
    case quorvel::Report::Error::TemporaryFiles: return "temporary-files";
    }
    return "cannot-write";
}

py::tuple ReportTuple(const quorvel::Report& report) {
    py::list problems, outputs;
    for (const quorvel::Report::Problem& problem : report.problems) {
        problems.append(py::make_tuple(problem.index, FileSystemText(problem.input), problem.page,
                                       FileSystemText(problem.reason)));
    }
    for (const std::string& output : report.outputs) outputs.append(FileSystemText(output));
    return py::make_tuple(report.inputsReached, report.pagesWritten, outputs, problems, report.stopped,
                          FileSystemText(report.error), ErrorKind(report.errorKind), report.systemError);
}

// Runs one conversion: `items` are str paths or bytes. Returns the report as a tuple
// (inputs_reached, pages_written, outputs, problems, stopped, error, error_kind, errno), problems
// as (index, input, page, reason).
py::tuple Run(const py::list& items, const py::str& targetName, bool each, const quorvel::Options& options,
              const py::object& progress) {
    const std::string target = FileSystemName(targetName);
    std::vector<py::bytes> held;  // keeps the bytes alive (and unchanged: bytes are immutable)
    std::vector<quorvel::Input> inputs;
    for (const py::handle item : items) {
        if (py::isinstance<py::bytes>(item)) {
            held.push_back(py::reinterpret_borrow<py::bytes>(item));
            char* data = nullptr;
            Py_ssize_t size = 0;
            PyBytes_AsStringAndSize(item.ptr(), &data, &size);
            inputs.push_back(quorvel::Input::FromMemory(data, static_cast<std::size_t>(size)));
        } else if (py::isinstance<py::str>(item)) {
            inputs.emplace_back(FileSystemName(item));
        } else {
            throw py::type_error("an input is a str path or bytes");
        }
    }

    quorvel::Converter converter;
    QueuedProgress queue(!progress.is_none());
    quorvel::Report report;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            report = each ? converter.ConvertEach(inputs, target, options, &queue)
                          : converter.Convert(inputs, target, options, &queue);
        } catch (...) {
            failure = std::current_exception();
        }
        queue.Finish();
    });
    // The thread is joined on every way out, an exception of this one's included.
    struct Join {
        std::thread& thread;
        quorvel::Converter& converter;
        QueuedProgress& queue;
        ~Join() {
            if (!thread.joinable()) return;
            converter.Stop();
            queue.Abandon();
            py::gil_scoped_release release;
            thread.join();
        }
    } join{worker, converter, queue};

    std::exception_ptr pending;  // a KeyboardInterrupt, or what the progress callback raised
    for (bool finished = false; !finished;) {
        std::deque<QueuedProgress::Done> taken;
        {
            py::gil_scoped_release release;
            finished = queue.Wait(std::chrono::milliseconds(100), taken);
        }
        if (!pending) {
            try {
                if (!progress.is_none()) {
                    for (const QueuedProgress::Done& done : taken) progress(done.done, done.total, done.input);
                }
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            } catch (...) {
                // The page being written is finished, and so is the PDF: the exception comes after.
                pending = std::current_exception();
                converter.Stop();
            }
        }
        queue.Handled(taken.size());
    }
    {
        py::gil_scoped_release release;
        worker.join();
    }
    if (pending) std::rethrow_exception(pending);
    if (failure) std::rethrow_exception(failure);
    return ReportTuple(report);
}

void Checked(bool ok, const std::string& error) {
    if (!ok) throw py::value_error(error);
}

}  // namespace

PYBIND11_MODULE(_quorvel, m) {
    m.doc() = "Quorvel's conversion core (the public C++ API); use the package quorvel.";
    m.attr("__version__") = quorvel::Version();

    py::class_<quorvel::Options> options(m, "Options", "quorvel::Options: what a conversion makes of its inputs.");
    py::enum_<quorvel::Options::Bookmarks>(options, "Bookmarks")
        .value("NONE", quorvel::Options::Bookmarks::None)
        .value("PAGE_NUMBER", quorvel::Options::Bookmarks::PageNumber)
        .value("FILE_NAME", quorvel::Options::Bookmarks::FileName);
    py::enum_<quorvel::Options::Bilevel>(options, "Bilevel")
        .value("GROUP4", quorvel::Options::Bilevel::Group4)
        .value("JBIG2", quorvel::Options::Bilevel::Jbig2);
    py::enum_<quorvel::Options::Compact>(options, "Compact")
        .value("OFF", quorvel::Options::Compact::Off)
        .value("LOSSLESS", quorvel::Options::Compact::Lossless)
        .value("MRC", quorvel::Options::Compact::Mrc);
    py::enum_<quorvel::Options::Orientation>(options, "Orientation")
        .value("AS_GIVEN", quorvel::Options::Orientation::AsGiven)
        .value("PORTRAIT", quorvel::Options::Orientation::Portrait)
        .value("LANDSCAPE", quorvel::Options::Orientation::Landscape)
        .value("AUTO", quorvel::Options::Orientation::Auto);
    options.def(py::init<>())
        .def_readwrite("title", &quorvel::Options::title)
        .def_readwrite("subject", &quorvel::Options::subject)
        .def_readwrite("author", &quorvel::Options::author)
        .def_readwrite("creator", &quorvel::Options::creator)
        .def_readwrite("bookmarks", &quorvel::Options::bookmarks)
        .def_readwrite("bilevel", &quorvel::Options::bilevel)
        .def_readwrite("verify", &quorvel::Options::verify)
        .def_readwrite("auto_orient", &quorvel::Options::autoOrient)
        .def_readwrite("pdfa", &quorvel::Options::pdfa)
        .def_readwrite("compact", &quorvel::Options::compact)
        .def_readwrite("ocr_languages", &quorvel::Options::ocrLanguages)
        .def_readwrite("turn_pages_upright", &quorvel::Options::turnPagesUpright)
        .def_readwrite("sidecar_path", &quorvel::Options::sidecarPath)
        .def_readwrite("page_width", &quorvel::Options::pageWidth)
        .def_readwrite("page_height", &quorvel::Options::pageHeight)
        .def_readwrite("orientation", &quorvel::Options::orientation)
        .def_readwrite("dpi", &quorvel::Options::dpi)
        .def_readwrite("force_dpi", &quorvel::Options::forceDpi)
        .def_readwrite("jobs", &quorvel::Options::jobs)
        .def_readwrite("overwrite", &quorvel::Options::overwrite)
        .def("set_page_size",
             [](quorvel::Options& self, const std::string& text) {
                 std::string error;
                 Checked(self.SetPageSize(text, &error), error);
             })
        .def("set_margins",
             [](quorvel::Options& self, const std::string& text) {
                 std::string error;
                 Checked(self.SetMargins(text, &error), error);
             })
        .def("set_margin_points",
             [](quorvel::Options& self, double top, double right, double bottom, double left) {
                 self.margins = {top, right, bottom, left};
             })
        .def("set_fit",
             [](quorvel::Options& self, const std::string& text) {
                 std::string error;
                 Checked(self.SetFit(text, &error), error);
             })
        .def("check", [](const quorvel::Options& self) {
            std::string error;
            Checked(self.Check(&error), error);
        });
    m.def(
        "read_length",
        [](const std::string& text) {
            double points = 0;
            std::string error;
            Checked(quorvel::Options::ReadLength(text, points, &error), error);
            return points;
        },
        "A length with its unit (10mm, 0.5in, 1cm, 12pt) in points.");
    m.def(
        "input_name",
        [](std::size_t index, const py::bytes& data) {
            const std::string_view bytes = data;
            return quorvel::Input::FromMemory(bytes.data(), bytes.size()).Name(index);
        },
        "The name an image in memory is known by as input `index`: image-N.ext.");
    m.def("run", &Run, py::arg("inputs"), py::arg("target"), py::arg("each"), py::arg("options"), py::arg("progress"),
          "Converts `inputs` (str paths, bytes) into the PDF `target` or, with `each`, one PDF per input in the "
          "folder `target`. Returns (inputs_reached, pages_written, outputs, problems, stopped, error, error_kind, "
          "errno).");
}
