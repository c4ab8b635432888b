// A hand-filled system against a dense model of it.
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/expecterror.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

/// The nodes that share a row or a column.
using Group = std::vector<int>;
using Dense = std::vector<DoubleVec>;

Dense dense(const SparseMat& A) {
  // Starts from zeros and adds, so repeated entries for one place count as their sum, and a place
  // with no stored entry equals a 0 of the model.
  Dense result(A.nrows(), DoubleVec(A.ncols()));
  A.forEachEntry([&](int i, int j, double value) { result[i][j] += value; });
  return result;
}

double sumOver(const Group& rows, const Group& columns, auto entry) {
  // An empty group gives 0, which is how the models fill the rows and columns of the auxiliary
  // equations.
  double sum = 0;
  for (const int i : rows) {
    for (const int j : columns) sum += entry(i, j);
  }
  return sum;
}

/// The matrix that a view of a consolidated system's stiffness reads.
const SparseMatCore* viewedStiffness(const LinearizedSystem& system) {
  const SparseMat view = system.K_submatrix('K', 'K');
  EXPECT_TRUE(view.viewed());
  // Comparing these addresses shows whether two systems share one matrix, which equal values could
  // not.
  return view.core().viewed().source;
}

/// A temperature with its rate at eight nodes. Node 0 is fixed, and node 7 floats 2 above node 5.
/// Nodes 5 to 7 have mass, 3 to 7 damping, and all stiffness; node 0 has all three.
struct SystemModel : testing::Test {
  // The 64 entries are distinct whole numbers from 1 to 64, so a misplaced row or column shows,
  // and their sums are exact enough for EXPECT_EQ.
  static double K(int i, int j) { return 1 + 8 * i + j; }
  static double J(int i, int j) { return 2 * K(i, j); }
  // Column 0 is filled although node 0 is fixed, because the rate given there must reach the
  // right-hand side through C. M does the same for the second derivative.
  static double C(int i, int j) { return i >= 3 && (j >= 3 || j == 0) ? 100 + K(j, i) : 0; }
  static double M(int i, int j) { return i >= 5 && (j >= 5 || j == 0) ? 200 + K(i, j) : 0; }

  SystemModel() {
    for (int i = 0; i < 8; ++i) {
      const int row = cube.heatEquation.nodaleqn(node(i), 0).ndq_index();
      for (int j = 0; j < 8; ++j) {
        const int column = cube.temperature(node(j), 0).dofindex();
        system.insertK(row, column, K(i, j));
        system.insertJ(row, column, J(i, j));
        // Zeros are left out, so rows 1 and 2 have no stored damping or mass at all.
        if (C(i, j) != 0) system.insertC(row, column, C(i, j));
        if (M(i, j) != 0) system.insertM(row, column, M(i, j));
      }
      system.insert_body_rhs(row, 10 * i);
      system.insert_force_bndy_rhs(row, i);
      system.insert_static_residual(row, i * i);
      // Field and rate alternate: node 5 has 15 at index 10 and 25 at index 11.
      dofs[2 * i] = 10 + i;
      dofs[2 * i + 1] = 20 + i;
    }
    heat.fix(
        cube.temperature, 0, [&](const Coord3D& p) { return p == node(0).position(); }, 10);
    system.build_submatrix_maps();
    // 10 and 11 are the indices of the master's field and rate, and 5 is its row. Ties belong
    // between build_submatrix_maps and cleanmaps: on the finished system applyFloatBC throws until
    // the maps are built again.
    floating.editmap(system, 3, node(7), cube.temperature, 0, cube.heatEquation, 0, 10, 5, 11, 1);
    system.cleanmaps();
    system.build_MCK_maps();
  }

  std::unique_ptr<CSubProblem> withRate() const {
    auto part = std::make_unique<CEntireMeshSubProblem>();
    part->set_mesh(cube.mesh.get());
    part->define_field(*cube.temperature.time_derivative());
    return part;
  }
  const FuncNode& node(int i) const { return cube.mesh->getFuncNode(i); }

  static Dense model(const std::vector<Group>& rows, const std::vector<Group>& columns,
                     auto entry) {
    Dense result;
    for (const Group& row : rows) {
      result.emplace_back();
      // Tied nodes add up in both directions: for K, the group {5, 7} against itself gives 46 + 48
      // + 62 + 64 = 220.
      for (const Group& column : columns) result.back().push_back(sumOver(row, column, entry));
    }
    return result;
  }
  static DoubleVec model(const std::vector<Group>& rows, auto entry) {
    DoubleVec result;
    // The single column 0 makes sumOver call the entry once for each node; the entries passed here
    // ignore it.
    for (const Group& row : rows) result.push_back(sumOver(row, {0}, entry));
    return result;
  }
  /// Gives every row two more columns, for the rates, and the auxiliary rows a diagonal.
  static Dense firstOrder(Dense fields, const Dense& rates, int diagonalAt, double diagonal) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      fields[i].insert(fields[i].end(), rates[i].begin(), rates[i].end());
    }
    // The first two rows are the auxiliary equations, which equate the rates of the M part with
    // the derivatives of its fields. K has -1 there in the rate columns 6 and 7, and C has 1 in
    // the field columns 0 and 1.
    for (int i = 0; i < 2; ++i) fields[i][diagonalAt + i] = diagonal;
    return fields;
  }

  // Node 7 appears only beside its master 5, and the fixed node 0 in no group.
  const std::vector<Group> partM{{5, 7}, {6}}, partC{{3}, {4}};
  const std::vector<Group> MCK{{5, 7}, {6}, {3}, {4}, {1}, {2}};
  const std::vector<Group> MCKa{{}, {}, {3}, {4}, {1}, {2}, {5, 7}, {6}};
  const std::vector<Group> MCa{{}, {}, {3}, {4}, {5, 7}, {6}};

  Composite cube{1, 1};
  // withRate() reads the cube and `system` refers into `heat`, so these three members must stay in
  // this order.
  Analysis heat{*cube.mesh, {{cube.temperature, cube.heatEquation}}, withRate()};
  LinearizedSystem& system = *heat.system;
  FloatBCApp floating;
  DoubleVec dofs = DoubleVec(16);
};

TEST_F(SystemModel, Matrices) {
  EXPECT_EQ(dense(system.K_MCK()), model(MCK, MCK, K));
  EXPECT_EQ(dense(system.C_MCK()), model(MCK, MCK, C));
  EXPECT_EQ(dense(system.M_MCK()), model(MCK, MCK, M));
  EXPECT_EQ(dense(system.J_submatrix('C', 'M')), model(partC, partM, J));
  EXPECT_EQ(dense(system.K_MCKa()), firstOrder(model(MCKa, MCK, K), model(MCKa, partM, C), 6, -1));
  EXPECT_EQ(dense(system.J_MCKa()), firstOrder(model(MCKa, MCK, J), model(MCKa, partM, C), 6, -1));
  // This form drops the rows of the K part but keeps its columns in K, which is therefore 6 x 8,
  // while C_MCa is 6 x 6.
  EXPECT_EQ(dense(system.K_MCa()), firstOrder(model(MCa, MCK, K), model(MCa, partM, C), 6, -1));
  EXPECT_EQ(dense(system.C_MCKa()),
            firstOrder(model(MCKa, {{}, {}, {3}, {4}, {}, {}}, C), model(MCKa, partM, M), 0, 1));
  EXPECT_EQ(dense(system.C_MCa()),
            firstOrder(model(MCa, {{}, {}, {3}, {4}}, C), model(MCa, partM, M), 0, 1));
  EXPECT_TRUE(system.C21_nonempty());

  // A copy shares the matrices once they are consolidated, and either changes them on a copy of
  // its own.
  const int dof = cube.temperature(node(1), 0).dofindex();
  for (const bool consolidated : {false, true}) {
    if (consolidated) system.consolidate();
    const std::unique_ptr copy = system.clone_();
    if (consolidated) {
      EXPECT_EQ(viewedStiffness(*copy), viewedStiffness(system));
    }
    // Raises K(1, 1) from 10 to 11 in the copy, which the original must not notice.
    copy->insertK(1, dof, 1);
    EXPECT_NE(dense(copy->K_MCK()), model(MCK, MCK, K));
    EXPECT_EQ(dense(system.K_MCK()), model(MCK, MCK, K));
    const std::unique_ptr other = system.clone_();
    system.insertK(1, dof, 1);
    EXPECT_EQ(dense(other->K_MCK()), model(MCK, MCK, K));
    // Takes the change back, so that the next round and the checks below start from the model
    // again.
    system.insertK(1, dof, -1);
  }

  // A view of the consolidated stiffness reads it where it is, and keeps what it saw.
  const std::vector<Group> partK{{1}, {2}};
  // The loop's last insertions came after its own consolidation, so the system is consolidated
  // again before a view is asked for.
  system.consolidate();
  const SparseMat view = system.K_submatrix('K', 'K');
  ASSERT_TRUE(view.viewed());
  system.insertK(1, dof, 1);
  EXPECT_EQ(dense(view), model(partK, partK, K));
  EXPECT_EQ(dense(system.K_submatrix('K', 'K'))[0][0], K(1, 1) + 1);
}

TEST_F(SystemModel, RightHandSidesAndResiduals) {
  // The boundary load i is subtracted from the body load 10 * i here, but it is added in the
  // static residual below.
  EXPECT_EQ(system.rhs_MCK(), model(MCK, [](int i, int) { return 9 * i; }));
  system.initDirichletDerivatives();
  system.setDirichletDerivatives(node(0), cube.temperature, 0, 3, 4);
  // Node 1 is free, so its derivatives 5 and 6 must leave no trace in the expected load.
  system.setDirichletDerivatives(node(1), cube.temperature, 0, 5, 6);
  system.find_fix_bndy_rhs(dofs);
  system.profile_rhs(floating);
  const auto load = [](int i, int) {
    // The known values move to the right: node 0 has the value 10 and the derivatives 3 and 4, and
    // node 7 has its offset of 2. Row 1 gives 9 - 90 - 0 - 0 - 32 = -113.
    return 9 * i - 10 * K(i, 0) - 3 * C(i, 0) - 4 * M(i, 0) - 2 * K(i, 7);
  };
  EXPECT_EQ(system.rhs_MCK(), model(MCK, load));
  EXPECT_EQ(system.rhs_MCKa(), model(MCKa, load));
  EXPECT_EQ(system.rhs_MCa(), model(MCa, load));
  EXPECT_EQ(system.rhs_ind_part('C'), model(partC, load));

  EXPECT_EQ(system.static_residual_MCK(), model(MCK, [](int i, int) { return i + i * i; }));
  const auto withRates = [](const std::vector<Group>& rows) {
    DoubleVec residual =
        model(rows, [](int i, int) { return i + i * i + 25 * (C(i, 5) + C(i, 7)) + 26 * C(i, 6); });
    // In the two auxiliary rows the groups give 0, and the diagonal of -1 times the rates leaves
    // -25 and -26.
    return residual - DoubleVec{25, 26};
  };
  EXPECT_EQ(system.static_residual_MCKa(system.get_unknowns_MCKa(dofs)), withRates(MCKa));
  EXPECT_EQ(system.static_residual_MCa(system.get_unknowns_MCKa(dofs)), withRates(MCa));
}

TEST_F(SystemModel, Layouts) {
  DoubleVec x = system.get_unknowns_MCKd(dofs);
  // Fields come first and then all rates, each in the order M, C, K. The fixed node 0 and the
  // slave 7 have no place, which leaves 12 of the 16 numbers.
  EXPECT_EQ(x, (DoubleVec{15, 16, 13, 14, 11, 12, 25, 26, 23, 24, 21, 22}));
  EXPECT_EQ(system.error_estimation_dofs_MCKd(x), system.get_unknowns_MCKa(dofs));
  EXPECT_EQ(system.get_unknowns_part('C', x), (DoubleVec{13, 14}));
  EXPECT_EQ(system.get_derivs_part_MCKd('K', x), (DoubleVec{21, 22}));
  // Node 7 receives its master's 15 and 25 without the offset, and the rates outside the M part
  // stay 0.
  EXPECT_EQ(system.set_unknowns_MCKa(x, DoubleVec(16)),
            (DoubleVec{0, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 25, 16, 26, 15, 25}));
  system.set_derivs_part_MCKd('C', {1, 2}, x);
  system.set_unknowns_part('K', {3, 4}, x);
  EXPECT_EQ(x, (DoubleVec{15, 16, 13, 14, 3, 4, 25, 26, 1, 2, 21, 22}));
  x = system.extract_MCa_dofs(x);
  EXPECT_EQ(x, (DoubleVec{15, 16, 13, 14, 25, 26}));
  // The K part was dropped by the extraction, so its two fields come back as zeros rather than as
  // 3 and 4.
  system.expand_MCa_dofs(x);
  EXPECT_EQ(x, (DoubleVec{15, 16, 13, 14, 0, 0, 25, 26}));

  heat.subproblem->set_meshdofs(dofs);
  EXPECT_EQ(cube.temperature.value(*cube.mesh, node(6), 0), 16);
  // `dofs` holds 17 for this node, yet the mesh keeps its 0.
  EXPECT_EQ(cube.temperature.value(*cube.mesh, node(7), 0), 0) << "a slave is left to the caller";
}

TEST_F(SystemModel, RefusesWhatDoesNotFit) {
  DoubleVec tooShort(3);
  EXPECT_ERROR(system.n_unknowns_part('m'), ErrProgrammingError, "Bad map requested");
  EXPECT_ERROR(system.get_unknowns_part('x', dofs), ErrProgrammingError,
               "Bad map requested in get_unknowns_part");
  EXPECT_THROW(system.get_unknowns_MCK(tooShort), ErrProgrammingError);
  EXPECT_THROW(system.set_derivs_MCKd(dofs, tooShort), ErrProgrammingError);
  EXPECT_THROW(system.expand_MCa_dofs(tooShort), ErrProgrammingError);
  EXPECT_THROW(system.insertK(0, 99, 1), ErrProgrammingError);
  EXPECT_THROW(system.insert_body_rhs(-1, 1), ErrProgrammingError);
  EXPECT_THROW(system.applyFloatBC(2, 4, 1, 2, -1, -1), ErrProgrammingError);
  // With the maps open again, the same call gets as far as the index 99 and fails on that instead.
  system.build_submatrix_maps();
  EXPECT_THROW(system.applyFloatBC(2, 99, 1, 2, -1, -1), ErrBadIndex);
}

TEST_F(SystemModel, Dumps) {
  // The process number keeps test runs at the same time from writing to each other's files.
  const std::string prefix = testing::TempDir() + "system" + to_string(getpid());
  system.dumpAll(prefix, 0.5, "label");
  system.dumpMaps(prefix);
  const auto expectText = [&](const std::string& suffix, const std::string& text) {
    const std::string all = to_string(std::ifstream(prefix + suffix).rdbuf());
    // Removed before the check, so a failure leaves no file behind, and the later checks cannot
    // pass on an old dump.
    std::remove((prefix + suffix).c_str());
    EXPECT_NE(all.find(text), std::string::npos) << all;
  };
  expectText("_matrices", "K_indfree_:\n6x6 SparseMatCore\n     0 0 10\n");
  // Nodes 3 and 4 are the free rows 2 and 3, and become the rows 0 and 1 of the C part.
  expectText("_maps", "\nnonEmptyCRowMap:  [(2,0) (3,1)] (range=2, domain=6)\n");
  expectText("_vectors", "dofstates_: 2 4 1 3 1 3 1 3 1 3 1\n 3 1 3 1 3\ndependenteqns_: 1 0 0");
  // The master's field, 10, is the fifth free one after those of nodes 1 to 4, hence 4.
  expectText("", "\n      subp2freeFieldMasterMap= [(10,4)] (range=6, domain=16)\n");
  EXPECT_THROW(system.dumpMaps("/no/such/folder/maps"), ErrUserError);

  // A file that cannot be written is reported once the others have been.
  ASSERT_EQ(mkdir((prefix + "_matrices").c_str(), 0700), 0);
  try {
    system.dumpAll(prefix, 0.5, "label");
    ADD_FAILURE() << "a folder in place of the matrices file was not reported";
  } catch (const ErrUserError& error) {
    EXPECT_NE(error.summary().find(prefix + "_matrices"), std::string::npos) << error.summary();
  }
  rmdir((prefix + "_matrices").c_str());
  expectText("_maps", "\nnonEmptyCRowMap:  [(2,0) (3,1)] (range=2, domain=6)\n");
  expectText("_vectors", "dofstates_: 2 4 1 3 1 3 1 3 1 3 1\n 3 1 3 1 3\ndependenteqns_: 1 0 0");
}

}  // namespace
}  // namespace zem
