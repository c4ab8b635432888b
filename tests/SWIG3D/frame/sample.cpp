/*
 * Builds a small Python module, sample_mod, out of native types and functions that each bring up a
 * particular case of binding: inheritance with a shifted base, values and owned objects handed to
 * Python, parts borrowed from an owner, containers, and errors. The types come first, and
 * ZEM_MODULE then registers them and attaches methods and free functions, mostly as short lambdas.
 * Constructors and destructors keep two global counters, which the module exposes read-only, so
 * that a script can see whether its objects were freed.
 */
#include <map>
#include <new>
#include <numeric>

#include "SWIG3D/frame/module.h"
#include "common/python/pythonexportable.h"
#include "common/python/pythonlock.h"
#include "common/values/ccolor.h"

namespace zem {

int liveShapes = 0;
int liveTiles = 0;
double scale = 1;

// Its virtual table pointer and its double take up the start of a Square, so a pointer to the
// Square and one to its Shape differ, and a conversion between them has to adjust the address.
struct Padding {
  virtual ~Padding() = default;
  double unused = 0;
};

struct Shape : PythonExportable<Shape> {
  Shape() { ++liveShapes; }
  ~Shape() override { --liveShapes; }
  std::string_view modulename() const override { return "sample"; }

  int corners = 0;
  Coord3D center;
};

/// Its Shape does not lie at its own address.
struct Square : Padding, virtual Shape {
  // Set in the body because corners belongs to the virtual base Shape, which a member initializer
  // list of Square cannot reach into.
  explicit Square(double side) : side(side) { corners = 4; }
  std::string_view classname() const override { return "Square"; }
  double area() const { return side * side; }

  double side;
};

/// A value that Python is handed copies of, though the module has no delete_Tile.
struct Tile {
  Tile() { ++liveTiles; }
  // Copies count as well, so that the destructor's decrements balance. Declaring this constructor
  // also keeps the compiler from adding a move constructor, so a move is counted as a copy.
  Tile(const Tile&) { ++liveTiles; }
  ~Tile() { --liveTiles; }
};

/// Its name begins with those of a pair in the type table, but it is no relative.
struct SquareIterator {};
struct ShapeIterator {};

// Derives from Shape but is not registered in the module below, which still returns one from
// nameless().
struct Nameless : Shape {
  std::string_view classname() const override { return "Nameless"; }
};

/// A part of a Room, which frees it.
struct Wall : PythonExportable<Wall>, WeakTarget {
  std::string_view classname() const override { return "Wall"; }
  std::string_view modulename() const override { return "sample"; }
  double length = 3;
};

struct Room {
  // Replacing this pointer, as rebuild() does, frees the former Wall even if Python was handed a
  // pointer to it before.
  std::unique_ptr<Wall> wall = std::make_unique<Wall>();
};

/// Calls back into Python, and tells which native error came out.
static std::string relay(const PyRef& callable) try {
  // A local of the function's try block, so it is destroyed, and the lock given back, before the
  // handler below runs.
  const PyLock lock;
  relayed(PyObject_CallObject(callable.get(), nullptr));
  return "nothing";
} catch (const ErrError& error) {
  return error.pythonequiv();
}

static double totalArea(std::span<const Square* const> squares) {
  // The type of the start value is the type of the sum: 0.0 keeps fractions, where a plain 0 would
  // truncate after each addition. Squares of sides 1 and 2 give 1 + 4 = 5.
  return std::accumulate(squares.begin(), squares.end(), 0.0,
                         [](double sum, const Square* s) { return sum + s->area(); });
}

static std::vector<std::unique_ptr<Shape>> twoSquares() {
  std::vector<std::unique_ptr<Shape>> shapes;
  for (const double side : {1, 2}) shapes.push_back(std::make_unique<Square>(side));
  return shapes;
}

// clang-format off
ZEM_MODULE(sample_mod, m) {
  m.type<Shape>()
      .destructor()
      .member("corners", &Shape::corners)
      .member("center", &Shape::center)
      .def("face", [](Shape& shape) { return &shape; }, returns<Face>);
  m.type<Square>()
      .derives<Shape>()
      .init<double>()
      .def("area", &Square::area)
      .def("grown", [](const Square& s, double by) { return s.side + by; })
      .def("doubled", [](const Square& s) { return std::make_unique<Square>(2 * s.side); });
  m.type<ShapeIterator>().def("next", [](ShapeIterator&) {});
  m.type<SquareIterator>().init<>().destructor();
  m.type<Tile>().freedByShadow();
  m.type<Room>()
      .init<>()
      .destructor()
      .def("wall", [](const Room& room) { return room.wall.get(); })
      .def("wallFace", [](const Room& room) -> const Wall& { return *room.wall; }, returns<Face>)
      .def("walls", [](const Room& room) { return std::vector{room.wall.get()}; })
      .def("rebuild", [](Room& room) { room.wall = std::make_unique<Wall>(); });
  m.type<Wall>().def("length", [](const Wall& wall) { return wall.length; });

  // Just the text comes back; the other parameters are there to have arguments of several kinds
  // converted in one call.
  m.def("mixed", [](const Shape&, int, const Square&, const std::string& text) { return text; });
  m.def("same", [](Shape* shape) { return shape; }, nullable<1>);
  m.def("sameOrNULL", [](Shape* shape) { return shape; }, nullable<1>, returns<PointerStringOrNULL>);
  m.def("nameless", [] { return std::make_unique<Nameless>(); }, returns<Face>);
  m.def("plane", [] { return COrientedPlane({0, 0, 1}, 2); },
        returns<Shadow<"radare.SWIG.common.geometry">>);
  m.def("twoSquares", twoSquares, returns<ListOf<Face>>);
  m.def("totalArea", totalArea, takes<1, ListArgument<"List required.">>);
  m.def("ordered", [](std::vector<int> numbers) { return numbers; },
        takes<1, SequenceArgument<"Sequence required.">>, returns<OrderedSetOf<>>);
  m.def("points", [](Coord3D a, Coord3D b, ICoord3D c, std::optional<Coord3D> d) {
          return std::tuple(a, b, c, d);
        }, takes<1, TupleArgument<"Tuple required.">>, takes<2, PointAttributes>);
  m.def("dimmed", [](CColor color, double factor) {
    color.dim(factor);
    return color;
  });
  m.def("tile", [] { return Tile(); });
  m.def("table", [] { return std::map<std::string, bool>{{"yes", true}}; }, returns<DictOf<>>);

  m.def("fail", [](const std::string& text) { throw ErrSetupError(text); });
  m.def("failAt", [](int index) { checkedIndex(index, 0); });
  // An int is no std::exception, so a handler for that class misses it and just a catch-all sees
  // it.
  m.def("failOddly", [] { throw 5; });
  m.def("runOutOfMemory", [] { throw std::bad_alloc(); });
  m.def("relay", relay, takes<1, Callable>);
  // A thread that Python calls from has a state of its own, and that state is the interpreter's
  // current one just while the thread holds the global lock.
  m.def("holdsLock", [] { return _PyThreadState_Current == PyGILState_GetThisThreadState(); });
  m.def("setThreading", [](bool on) { threading_enabled = on; });

  m.constant("ANSWER", 42);
  m.variable("scale", scale);
  m.readonlyVariable("liveShapes", liveShapes);
  m.readonlyVariable("liveTiles", liveTiles);
}
// clang-format on

}  // namespace zem
