// A linearized system as text. People compare these dumps between runs, so every blank counts.
#include <exception>
#include <iostream>

#include "common/runtime/writefile.h"
#include "common/runtime/zemerror.h"
#include "engine/subproblem/csubproblem.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {
namespace {

// Refers to the map instead of copying it, so an entry must not outlive the statement whose brace
// list builds it.
struct LabelledMap {
  std::string_view label;
  const DoFMap& map;
};

// Puts nothing between label and map but the separator, so blanks have to come from the caller:
// the label "  nonEmptyMRowMap" with "=" starts its line with two blanks and has none around the
// sign.
void writeLines(std::ostream& os, std::string_view separator,
                std::initializer_list<LabelledMap> maps) {
  // std::endl flushes after each map, so the lines already finished have left the stream's buffer
  // if writing a later map throws.
  for (const auto& [label, map] : maps) os << label << separator << map << std::endl;
}

}  // namespace

// The prefix is extended, not treated as a directory: "step3" gives step3_matrices, step3_maps and
// step3_vectors. The time and label passed in go into the matrices file alone; the vectors file
// shows the member time_ instead.
void LinearizedSystem::dumpAll(const std::string& prefix, double time,
                               const std::string& label) const {
  // Each file is written even where one before it could not be; the first failure is raised once
  // all have been tried.
  std::exception_ptr failure;
  // The body is a generic parameter because each lambda below has its own type. It is handed to
  // writeFile uncalled, so that an ErrError raised while the text is being produced can be caught
  // here as well.
  const auto write = [&](const std::string& name, const auto& body) {
    try {
      writeFile(name, body);
    } catch (const ErrError&) {
      // Keeps the earliest failure: if _matrices and _vectors both fail, the caller hears of
      // _matrices. An exception that is not an ErrError is not held back; it leaves dumpAll at
      // once and the remaining files are not tried.
      if (!failure) failure = std::current_exception();
    }
  };
  write(prefix + "_matrices", [&](std::ostream& os) {
    // The parentheses matter. With braces this would be a string of two characters, the one with
    // code 21 and a dash, instead of 21 dashes.
    const std::string rule(21, '-');
    os << rule << '\n' << rule << '\n' << label << ' ' << time << '\n';
    writeMatrices(os);
  });
  write(prefix + "_maps", [this](std::ostream& os) { writeMaps(os); });
  write(prefix + "_vectors", [this](std::ostream& os) { writeVectors(os); });
  // Rethrows the stored exception itself, so its dynamic type and message reach the caller
  // unchanged.
  if (failure) std::rethrow_exception(failure);
}

void LinearizedSystem::dumpMaps(const std::string& filename) const {
  // An empty name sends the text to standard error, and no file is opened.
  if (filename.empty()) return do_dumpMaps(std::cerr);
  writeFile(filename, [this](std::ostream& os) { do_dumpMaps(os); });
}

void LinearizedSystem::writeMatrices(std::ostream& os) const {
  const auto write = [&](std::string_view name, const SparseMat& matrix) {
    os << name << ":\n" << matrix << '\n';
  };
  // Cuts a matrix down to independent equations and free fields at the time of the dump. Before
  // the system is partitioned it yields a default matrix without consulting the two maps; the
  // heading is still written, so the sequence of headings is the same in both cases.
  const auto indfree = [this](const SparseMat& matrix) {
    return partitioned_ ? SparseMat(matrix, maps_.subp2indepEqnMap, maps_.subp2freeFieldMap)
                        : SparseMat();
  };
  write("K_", K_);
  write("C_", C_);
  write("M_", M_);
  write("K_indfree_", indfree(K_));
  write("C_indfree_", indfree(C_));
  write("M_indfree_", indfree(M_));
  write("J_indfree_", indfree(J_));
  // The fixed-field blocks are stored members and are printed as they stand, unlike the free-field
  // blocks above, which are computed for the dump.
  write("K_indfixed_", K_indfixed_);
  write("C_indfixed_", C_indfixed_);
  write("M_indfixed_", M_indfixed_);
}

// Shares most maps with do_dumpMaps but not its format: here the separator is a colon and a blank,
// the labels are not padded and no blank lines divide groups. A change to one listing does not
// carry over to the other.
void LinearizedSystem::writeMaps(std::ostream& os) const {
  writeLines(os, ": ",
             {{"subp2freeFieldMap", maps_.subp2freeFieldMap},
              {"subp2fixedFieldMap", maps_.subp2fixedFieldMap},
              {"subp2freeDerivMap", maps_.subp2freeDerivMap},
              {"subp2indepEqnMap", maps_.subp2indepEqnMap},
              {"freeField2subpMap", maps_.freeField2subpMap},
              {"freeDeriv2subpMap", maps_.freeDeriv2subpMap},
              {"nonEmptyMRowMap", maps_.M.nonEmptyRowMap},
              {"nonEmptyMColMap", maps_.M.nonEmptyColMap},
              {"nonEmptyCRowMap", maps_.C.nonEmptyRowMap},
              {"nonEmptyCColMap", maps_.C.nonEmptyColMap},
              {"nonEmptyKRowMap", maps_.K.nonEmptyRowMap},
              {"nonEmptyKColMap", maps_.K.nonEmptyColMap},
              {"mesh2fixedFieldMap", mesh2fixedFieldMap_},
              {"subp2nonEmptyMColMap", maps_.M.subp2nonEmptyColMap},
              {"subp2nonEmptyCColMap", maps_.C.subp2nonEmptyColMap},
              {"subp2nonEmptyKColMap", maps_.K.subp2nonEmptyColMap},
              {"subp2nonEmptyMRowMap", maps_.M.subp2nonEmptyRowMap},
              {"subp2nonEmptyCRowMap", maps_.C.subp2nonEmptyRowMap},
              {"subp2nonEmptyKRowMap", maps_.K.subp2nonEmptyRowMap},
              {"subp2nonEmptyMDerivMap", maps_.subp2nonEmptyMDerivMap},
              {"subp2MCKFieldMap", maps_.subp2MCKFieldMap},
              {"subp2MCKEqnMap", maps_.subp2MCKEqnMap},
              {"subp2MCKDerivMap", maps_.subp2MCKDerivMap},
              {"subp2freeFieldMasterMap", maps_.subp2freeFieldMasterMap},
              {"subp2freeDerivMasterMap", maps_.subp2freeDerivMasterMap},
              {"subp2MCKFieldMasterMap", maps_.subp2MCKFieldMasterMap},
              {"subp2nonEmptyMDerivMasterMap", maps_.subp2nonEmptyMDerivMasterMap},
              {"subp2MCKDerivMasterMap", maps_.subp2MCKDerivMasterMap}});
}

void LinearizedSystem::writeVectors(std::ostream& os) const {
  // The last three labels end in a bare colon while those before them have a blank after it.
  // Evening them out would make new dumps differ from old ones on these lines.
  os << "residual: " << residual_ << '\n'
     << "dirichlet1: " << dirichlet1_ << '\n'
     << "dirichlet2: " << dirichlet2_ << '\n'
     << "tdDirichlet: " << tdDirichlet_ << '\n'
     << "time_: " << time_ << '\n'
     << "dofstates_: " << dofstates_ << '\n'
     << "dependenteqns_: " << dependenteqns_ << '\n'
     << "body_rhs:" << body_rhs_ << '\n'
     << "fix_bndy_rhs:" << fix_bndy_rhs_ << '\n'
     << "force_bndy_rhs:" << force_bndy_rhs_ << '\n';
}

void LinearizedSystem::do_dumpMaps(std::ostream& os) const {
  // The two mesh maps of the first paragraph belong to the subproblem; the other maps come from
  // this system.
  const CSubProblem& owner = subproblem();
  // Ends a group with one blank line. Within a group the labels are padded on the left so that the
  // equals signs line up, which means a longer label requires new padding for its neighbours.
  const auto paragraph = [&](std::initializer_list<LabelledMap> maps) {
    writeLines(os, "=", maps);
    os << std::endl;
  };
  os << "LinearizedSystem::dumpMaps -----------" << std::endl;
  paragraph({{"      mesh2subpDoFMap", owner.mesh2subpDoFMap()},
             {"      mesh2subpEqnMap", owner.mesh2subpEqnMap()}});
  paragraph({{"   subp2freeFieldMap", maps_.subp2freeFieldMap},
             {"  subp2fixedFieldMap", maps_.subp2fixedFieldMap},
             {"    subp2indepEqnMap", maps_.subp2indepEqnMap},
             {"  mesh2fixedFieldMap", mesh2fixedFieldMap_}});
  paragraph({{"  nonEmptyMRowMap", maps_.M.nonEmptyRowMap},
             {"  nonEmptyCRowMap", maps_.C.nonEmptyRowMap},
             {"  nonEmptyKRowMap", maps_.K.nonEmptyRowMap},
             {"  nonEmptyMColMap", maps_.M.nonEmptyColMap},
             {"  nonEmptyCColMap", maps_.C.nonEmptyColMap},
             {"  nonEmptyKColMap", maps_.K.nonEmptyColMap}});
  paragraph({{"  subp2nonEmptyMRowMap", maps_.M.subp2nonEmptyRowMap},
             {"  subp2nonEmptyCRowMap", maps_.C.subp2nonEmptyRowMap},
             {"  subp2nonEmptyKRowMap", maps_.K.subp2nonEmptyRowMap},
             {"  subp2nonEmptyMColMap", maps_.M.subp2nonEmptyColMap},
             {"  subp2nonEmptyCColMap", maps_.C.subp2nonEmptyColMap},
             {"  subp2nonEmptyKColMap", maps_.K.subp2nonEmptyColMap},
             {"      subp2MCKFieldMap", maps_.subp2MCKFieldMap},
             {"        subp2MCKEqnMap", maps_.subp2MCKEqnMap}});
  // Calls writeLines directly, so no blank line comes between this group and the closing line. The
  // labels stand in two widths: 24 characters for the first two, 29 for the master maps.
  writeLines(os, "=",
             {{"  subp2nonEmptyMDerivMap", maps_.subp2nonEmptyMDerivMap},
              {"        subp2MCKDerivMap", maps_.subp2MCKDerivMap},
              {"      subp2freeFieldMasterMap", maps_.subp2freeFieldMasterMap},
              {"      subp2freeDerivMasterMap", maps_.subp2freeDerivMasterMap},
              {"       subp2MCKFieldMasterMap", maps_.subp2MCKFieldMasterMap},
              {" subp2nonEmptyMDerivMasterMap", maps_.subp2nonEmptyMDerivMasterMap},
              {"       subp2MCKDerivMasterMap", maps_.subp2MCKDerivMasterMap}});
  os << "LinearizedSystem::dumpMaps: done -----" << std::endl;
}

}  // namespace zem
