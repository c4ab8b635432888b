/*
 * Keeps the quadrature rules as constants and expands them into tables of points and weights for
 * each master shape. Lines take the one-dimensional rules as they are, and quadrilaterals take
 * their products. Triangles and tetrahedra give one weight and one or two coordinates for an
 * orbit, from which symmetricTables() lists all its points. A table's order is its place in the
 * vector, so inserting or removing a rule renumbers those after it.
 */
#include "engine/elements/gausstable.h"

#include <initializer_list>

namespace zem {
namespace {

// The weights of a one-dimensional rule add up to 2, the length of the interval from -1 to 1.
constexpr GaussPoint1 legendre1[] = {{0, 2}};
// For x squared this gives 1/3 + 1/3 = 2/3, the exact integral. For the fourth power it gives 2/9
// instead of 2/5, as degree 4 is beyond the rule.
constexpr GaussPoint1 legendre2[] = {{-0.5773502691896258, 1}, {0.5773502691896258, 1}};
constexpr GaussPoint1 legendre3[] = {{-0.7745966692414834, 0.5555555555555556},
                                     {0, 0.8888888888888889},
                                     {0.7745966692414834, 0.5555555555555556}};
constexpr GaussPoint1 legendre4[] = {{-0.8611363115940526, 0.3478548451374539},
                                     {-0.3399810435848563, 0.6521451548625461},
                                     {0.3399810435848563, 0.6521451548625461},
                                     {0.8611363115940526, 0.3478548451374539}};
constexpr GaussPoint1 legendre5[] = {{-0.9061798459386640, 0.2369268850561891},
                                     {-0.5384693101056831, 0.4786286704993665},
                                     {0, 0.5688888888888889},
                                     {0.5384693101056831, 0.4786286704993665},
                                     {0.9061798459386640, 0.2369268850561891}};
// To 13 decimals only: the weights add up to 1.9999999999996.
constexpr GaussPoint1 legendre6[] = {
    {-0.9324695142031, 0.1713244923791}, {-0.6612093864662, 0.3607615730481},
    {-0.2386191860832, 0.4679139345726}, {0.2386191860832, 0.4679139345726},
    {0.6612093864662, 0.3607615730481},  {0.9324695142031, 0.1713244923791}};

// The first rule stands twice so that, from 1 on, the subscript equals the number of points.
constexpr GaussPtTable1 legendreRules[] = {legendre1, legendre1, legendre2, legendre3,
                                           legendre4, legendre5, legendre6};

// An orbit is a point with its images under the symmetries of the simplex, which permute its
// barycentric coordinates. Each is named for its number of points, the centroids for their simplex.
using Orbit = std::vector<Coord3D>;

// Every symmetry leaves the centroid where it is, so its orbit is one point.
Orbit c3() { return {{1.0 / 3, 1.0 / 3, 0}}; }

// Two barycentric coordinates are a and the third is c, which makes the sum 1. Only the first two
// are stored: a = 1/6 gives c = 2/3 and the points (1/6, 1/6), (1/6, 2/3) and (2/3, 1/6). With a =
// 1/3 the three would coincide, hence c3().
Orbit s3(double a) {
  const double c = 1 - 2 * a;
  return {{a, a, 0}, {a, c, 0}, {c, a, 0}};
}

// With three different coordinates, each ordered choice of two of them is a point of its own.
Orbit s6(double a, double b) {
  const double c = 1 - a - b;
  return {{a, b, 0}, {b, a, 0}, {a, c, 0}, {c, a, 0}, {b, c, 0}, {c, b, 0}};
}

Orbit c4() { return {{0.25, 0.25, 0.25}}; }

// Three of the four barycentric coordinates are a and one is d. In the last point d is the one
// that is not stored.
Orbit t4(double a) {
  const double d = 1 - 3 * a;
  return {{d, a, a}, {a, d, a}, {a, a, d}, {a, a, a}};
}

// Two coordinates are a and two are b, so a + b must be 1/2. The unstored fourth is b in the first
// three points and a in the others.
Orbit t6(double a) {
  const double b = 0.5 - a;
  return {{a, a, b}, {a, b, a}, {b, a, a}, {b, b, a}, {b, a, b}, {a, b, b}};
}

// The coordinates are a twice, b and c, which have 12 arrangements. The unstored one is c or b in
// the first six points and a in the last six. For a = 0.0637 and b = 0.6030, c is 0.2697.
Orbit t12(double a, double b) {
  const double c = 1 - 2 * a - b;
  return {{a, a, b}, {a, b, a}, {b, a, a}, {a, a, c}, {a, c, a}, {c, a, a},
          {a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
}

struct WeightedOrbit {
  Orbit points;
  double weight;  ///< of each point
};

/// The points of a new table of the next order.
std::vector<GaussPtData>& addTable(std::vector<GaussPtTable>& tables) {
  // The size before the push is the order, so the first table gets 0. The returned reference holds
  // until the next table is added, which may move the vector's contents, so callers fill one table
  // before they ask for another.
  tables.push_back({static_cast<int>(tables.size()), {}});
  return tables.back().points;
}

std::vector<GaussPtTable> symmetricTables(std::initializer_list<std::vector<WeightedOrbit>> rules) {
  std::vector<GaussPtTable> tables;
  for (const auto& rule : rules) {
    auto& points = addTable(tables);
    for (const auto& [orbit, weight] : rule) {
      // The weight goes to every point undivided, so an orbit adds its weight times its number of
      // points to the table's total.
      for (const Coord3D& x : orbit) points.push_back({MasterCoord(x), weight});
    }
  }
  return tables;
}

}  // namespace

std::span<const GaussPtTable1> one_d_gauss_pts() { return legendreRules; }

std::vector<GaussPtTable> makeLineTables() {
  std::vector<GaussPtTable> tables;
  for (const GaussPtTable1 rule : legendreRules) {
    auto& points = addTable(tables);
    for (const GaussPoint1& p : rule) points.push_back({masterCoord1D(p.position), p.weight});
  }
  return tables;
}

std::vector<GaussPtTable> makeQuadrilateralTables() {
  std::vector<GaussPtTable> tables;
  for (const GaussPtTable1 rule : legendreRules) {
    auto& points = addTable(tables);
    for (const GaussPoint1& p : rule) {
      // The second coordinate runs fastest. Rule 2 gives four points of weight 1 * 1, which add up
      // to 4, the area of the square, and rule 6 gives 36 points.
      for (const GaussPoint1& q : rule) {
        points.push_back({masterCoord2D(p.position, q.position), p.weight * q.weight});
      }
    }
  }
  return tables;
}

// Orders 2, 4, 5, 6 and 8 are Dunavant's rules, with their weights halved.
std::vector<GaussPtTable> makeTriangleTables() {
  // The weights of a table add up to 1/2, the triangle's area: order 2 has 3 * 1/6, and order 5
  // has 3 * 0.06297 + 3 * 0.06620 + 0.1125. A changed weight must keep that sum, or even a
  // constant is integrated wrongly.
  return symmetricTables({
      // order 0: 1 point
      {{c3(), 0.5}},
      // order 1: 1 point
      {{c3(), 0.5}},
      // order 2: 3 points
      {{s3(0.16666666666666666), 0.16666666666666666}},
      // order 3: 6 points
      {{s3(0.1628828503958919), 0.14057490122048982},
       {s3(0.4779198835675637), 0.02609176544617684}},
      // order 4: 6 points
      {{s3(0.4459484909159649), 0.11169079483900574},
       {s3(0.09157621350977074), 0.054975871827660935}},
      // order 5: 7 points
      {{s3(0.10128650732345633), 0.06296959027241358},
       {s3(0.47014206410511505), 0.06619707639425308},
       {c3(), 0.1125}},
      // order 6: 12 points
      {{s3(0.06308901449150223), 0.02542245318510341},
       {s3(0.24928674517091043), 0.058393137863189684},
       {s6(0.053145049844816945, 0.3103524510337844), 0.041425537809186785}},
      // order 7: 15 points
      {{s3(0.02826392415607634), 0.006766931257832781},
       {s3(0.4743113232672226), 0.03947562721600549},
       {s3(0.24114332584984882), 0.06430396390945303},
       {s6(0.7612227480245238, 0.04627087779880891), 0.028060072141687677}},
      // order 8: 16 points
      {{c3(), 0.07215780383889359},
       {s3(0.1705693077517602), 0.05160868526735912},
       {s3(0.05054722831703098), 0.01622924881159904},
       {s3(0.4592925882927232), 0.04754581713364231},
       {s6(0.2631128296346381, 0.008394777409957605), 0.013615157087217496}},
  });
}

std::vector<GaussPtTable> makeTetrahedronTables() {
  // Here the weights add up to 1/6, the tetrahedron's volume, as in 4 * 1/24 for order 2. Orders 4
  // and 5 are the same rule with its first two orbits swapped, so they cost the same 14 points but
  // list them in a different sequence.
  return symmetricTables({
      // order 0: 1 point
      {{c4(), 0.16666666666666666}},
      // order 1: 1 point
      {{c4(), 0.16666666666666666}},
      // order 2: 4 points
      {{t4(0.1381966011250105), 0.041666666666666664}},
      // order 3: 8 points
      {{t4(0.3280546967114267), 0.02308799441864369},
       {t4(0.10695227393293068), 0.018578672248022978}},
      // order 4: 14 points
      {{t4(0.09273525031089122), 0.012248840519393659},
       {t4(0.3108859192633006), 0.018781320953002643},
       {t6(0.04550370412564965), 0.007091003462846911}},
      // order 5: 14 points
      {{t4(0.3108859192633006), 0.018781320953002643},
       {t4(0.09273525031089122), 0.012248840519393659},
       {t6(0.04550370412564965), 0.007091003462846911}},
      // order 6: 24 points
      {{t4(0.21460287125915203), 0.006653791709694583},
       {t4(0.04067395853461135), 0.001679535175886774},
       {t4(0.3223378901422755), 0.009226196923942455},
       {t12(0.06366100187501753, 0.6030056647916492), 0.008035714285714287}},
      // order 7: 35 points
      {{c4(), 0.015914214910688475},
       {t4(0.3157011497782028), 0.007054930201661171},
       {t6(0.05048982259839637), 0.005316154638809596},
       {t12(0.18883383102600104, 0.5751716375870001), 0.006201188454722437},
       {t12(0.021265472541483248, 0.8108302410985485), 0.0013517951383172236}},
      // order 8: 46 points
      {{t4(0.039675423070389904), 0.001066191296650387},
       {t4(0.3144878006980963), 0.006698408003494361},
       {t4(0.1019866930627033), 0.004051329250795053},
       {t4(0.1842036969491915), 0.00914314873561624},
       {t6(0.0634362877545399), 0.005953268705683197},
       {t12(0.021690162067728006, 0.719931922039466), 0.0011971984496420898},
       {t12(0.2044800806367957, 0.5805771901288093), 0.0027286969908865196}},
  });
}

}  // namespace zem
