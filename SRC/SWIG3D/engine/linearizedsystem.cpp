/*
 * Publishes the linearized system of a subproblem to Python, along with the converter for methods
 * that take a char. The methods fall into groups: flags and the fixing of degrees of freedom and
 * equations, clearing, building of the maps, reading of matrices, right-hand sides and residuals,
 * and the moving of unknowns, fields and derivatives in and out as vectors. All state lives in the
 * LinearizedSystem object; the bindings keep none of their own.
 */
#include "engine/subproblem/linearizedsystem.h"

#include "SWIG3D/frame/module.h"
#include "engine/subproblem/boundarycond.h"

namespace zem {

/// The letter of a part. The tuple parser has made sure that the string is one character long.
template <>
struct FromPython<char> {
  // In the format codes of Python's argument parser, c accepts only a string of length one. The
  // code and convert belong together: with a code that let other lengths through, convert would
  // return the terminator of an empty string and drop all but the first letter of a longer one.
  static constexpr char format = 'c';
  // The macro does not check the type of its object, so it depends on the parser having accepted
  // the argument first. The Python string 'K' gives the char 'K'.
  static char convert(const Argument& argument) { return *PyString_AS_STRING(argument.object); }
};

ZEM_MODULE(linearizedsystem_mod, m) {
  // Belongs to the module and not to the class, so Python can ask for the count without having a
  // system at hand.
  m.def("get_globalLinSysCount", get_globalLinSysCount);
  // There is a destructor entry but no constructor, so Python can release a system but not make
  // one by calling the class. The Python name is a string apart from the member pointer: a C++
  // method can be renamed by changing the pointer alone, while a change to the string breaks the
  // scripts that use it. The get_ and set_ entries for unknowns, fields and derivatives come in
  // pairs with the same ending, such as get_derivs_part_MCKa and set_derivs_part_MCKa. Only
  // dumpAll and dumpMaps name a rule for an argument, FileName.
  m.type<LinearizedSystem>()
      .destructor()
      .def("clone_", &LinearizedSystem::clone_)
      .def("time", &LinearizedSystem::time)
      .def("set_time", &LinearizedSystem::set_time)
      .def("dumpAll", &LinearizedSystem::dumpAll, takes<2, FileName>)
      .def("dumpMaps", &LinearizedSystem::dumpMaps, takes<2, FileName>)

      .def("resetFieldFlags", &LinearizedSystem::resetFieldFlags)
      .def("fixdof", &LinearizedSystem::fixdof)
      .def("is_fixed", &LinearizedSystem::is_fixed)
      .def("fixeqn", &LinearizedSystem::fixeqn)
      .def("getSubproblemDoFIndex", &LinearizedSystem::getSubproblemDoFIndex)
      .def("getSubproblemEqnIndex", &LinearizedSystem::getSubproblemEqnIndex)

      .def("clearMatrices", &LinearizedSystem::clearMatrices)
      .def("clearJacobian", &LinearizedSystem::clearJacobian)
      .def("clearBodyRhs", &LinearizedSystem::clearBodyRhs)
      .def("clearForceBndyRhs", &LinearizedSystem::clearForceBndyRhs)
      .def("clearResidual", &LinearizedSystem::clearResidual)

      .def("build_submatrix_maps", &LinearizedSystem::build_submatrix_maps)
      .def("applyFloatBC", &LinearizedSystem::applyFloatBC)
      .def("cleanmaps", &LinearizedSystem::cleanmaps)
      .def("build_MCK_maps", &LinearizedSystem::build_MCK_maps)
      .def("n_unknowns_MCK", &LinearizedSystem::n_unknowns_MCK)
      .def("n_unknowns_MCKa", &LinearizedSystem::n_unknowns_MCKa)
      .def("n_unknowns_MCKd", &LinearizedSystem::n_unknowns_MCKd)
      .def("n_unknowns_part", &LinearizedSystem::n_unknowns_part)

      .def("K_MCK", &LinearizedSystem::K_MCK)
      .def("C_MCK", &LinearizedSystem::C_MCK)
      .def("M_MCK", &LinearizedSystem::M_MCK)
      .def("J_MCK", &LinearizedSystem::J_MCK)
      .def("K_submatrix", &LinearizedSystem::K_submatrix)
      .def("C_submatrix", &LinearizedSystem::C_submatrix)
      .def("M_submatrix", &LinearizedSystem::M_submatrix)
      .def("J_submatrix", &LinearizedSystem::J_submatrix)
      .def("K_MCKa", &LinearizedSystem::K_MCKa)
      .def("C_MCKa", &LinearizedSystem::C_MCKa)
      .def("J_MCKa", &LinearizedSystem::J_MCKa)
      .def("K_MCa", &LinearizedSystem::K_MCa)
      .def("C_MCa", &LinearizedSystem::C_MCa)
      .def("C21_nonempty", &LinearizedSystem::C21_nonempty)

      .def("initDirichletDerivatives", &LinearizedSystem::initDirichletDerivatives)
      .def("setDirichletDerivatives", &LinearizedSystem::setDirichletDerivatives)
      .def("find_fix_bndy_rhs", &LinearizedSystem::find_fix_bndy_rhs)
      .def("profile_rhs", &LinearizedSystem::profile_rhs)
      .def("rhs_ind_part", &LinearizedSystem::rhs_ind_part)
      .def("rhs_MCK", &LinearizedSystem::rhs_MCK)
      .def("rhs_MCKa", &LinearizedSystem::rhs_MCKa)
      .def("rhs_MCa", &LinearizedSystem::rhs_MCa)
      .def("static_residual_ind_part", &LinearizedSystem::static_residual_ind_part)
      .def("static_residual_MCK", &LinearizedSystem::static_residual_MCK)
      .def("static_residual_MCKa", &LinearizedSystem::static_residual_MCKa)
      .def("static_residual_MCa", &LinearizedSystem::static_residual_MCa)
      .def("raw_static_residual", &LinearizedSystem::raw_static_residual)

      .def("get_unknowns_MCK", &LinearizedSystem::get_unknowns_MCK)
      .def("get_unknowns_MCKa", &LinearizedSystem::get_unknowns_MCKa)
      .def("get_unknowns_MCKd", &LinearizedSystem::get_unknowns_MCKd)
      .def("set_unknowns_MCK", &LinearizedSystem::set_unknowns_MCK)
      .def("set_unknowns_MCKa", &LinearizedSystem::set_unknowns_MCKa)
      .def("set_unknowns_MCKd", &LinearizedSystem::set_unknowns_MCKd)
      .def("get_unknowns_part", &LinearizedSystem::get_unknowns_part)
      .def("set_unknowns_part", &LinearizedSystem::set_unknowns_part)
      .def("get_fields_MCKd", &LinearizedSystem::get_fields_MCKd)
      .def("set_fields_MCKd", &LinearizedSystem::set_fields_MCKd)
      .def("get_derivs_MCKd", &LinearizedSystem::get_derivs_MCKd)
      .def("set_derivs_MCKd", &LinearizedSystem::set_derivs_MCKd)
      .def("get_derivs_part_MCKd", &LinearizedSystem::get_derivs_part_MCKd)
      .def("set_derivs_part_MCKd", &LinearizedSystem::set_derivs_part_MCKd)
      .def("get_derivs_part_MCKa", &LinearizedSystem::get_derivs_part_MCKa)
      .def("set_derivs_part_MCKa", &LinearizedSystem::set_derivs_part_MCKa)
      .def("error_estimation_dofs_MCKd", &LinearizedSystem::error_estimation_dofs_MCKd)
      .def("extract_MCa_dofs", &LinearizedSystem::extract_MCa_dofs)
      .def("inject_MCa_dofs", &LinearizedSystem::inject_MCa_dofs)
      .def("expand_MCa_dofs", &LinearizedSystem::expand_MCa_dofs);
}

}  // namespace zem
