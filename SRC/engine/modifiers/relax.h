// Relaxation: the skeleton as an elastic body, whose nodes move by a solved displacement.
//
// The application makes the deputy with apply(), and then, once for each iteration, solves a mesh
// of the deputy for "Displacement", with a material that holds a SkeletonRelaxationRate, and calls
// updateNodePositionsC().
#pragma once

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

class FEMesh;

/// Whether a step that makes elements illegal may be shrunk and tried again.
class RescaleSettings {
public:
  /// Any non-zero value enables it. Only YesRescale says by how much, so only it rescales.
  explicit RescaleSettings(int enabled) : rescaleEnabled_(enabled != 0) {}
  virtual ~RescaleSettings() = default;

  bool getRescaleEnabled() const { return rescaleEnabled_; }

private:
  bool rescaleEnabled_;
};

class NoRescale final : public RescaleSettings {
public:
  NoRescale() : RescaleSettings(0) {}
};

/// Shrinks the step by the ratio, at most `maxRescales` times over the life of a Relax.
class YesRescale final : public RescaleSettings {
public:
  YesRescale(double ratio, int maxRescales)
      : RescaleSettings(1), rescaleRatio_(ratio), maxRescales_(maxRescales) {}

  double getRescaleRatio() const { return rescaleRatio_; }
  int getMaxRescales() const { return maxRescales_; }

private:
  double rescaleRatio_;
  int maxRescales_;
};

class Relax final : public CSkeletonModifier {
public:
  /// alpha, gamma and the iteration count are the application's, which reads them back. Keeps
  /// the settings, which it does not own.
  Relax(double alpha, double gamma, int iterations, const RescaleSettings& settings);

  /// A new deputy of the skeleton, with no node moved and not active.
  CSkeletonBase* apply(CSkeletonBase* skeleton) override;

  /// Activates the deputy and moves each of its nodes by the multiplier times the displacement of
  /// the mesh at the node: the mesh must have been made from the deputy. True if no element is
  /// illegal afterwards. Otherwise it shrinks the step while it may, and returns false, with the
  /// shrunk step if that left no illegal element, else with every node back where it was.
  /// A node of no element stays where it is. Throws ErrProgrammingError if there is no field
  /// "Displacement", or the mesh has too few elements, before it moves anything.
  bool updateNodePositionsC(CDeputySkeleton& deputy, const FEMesh& mesh);

  double getAlpha() const { return alpha_; }
  double getGamma() const { return gamma_; }
  int getIterations() const { return iterations_; }
  const RescaleSettings& getRescaleSettings() const { return settings_; }
  bool getRescaleAllowed() const { return rescaleAllowed_; }
  /// The settings' ratio and maximum if they allow rescaling, else 0.
  double getDisplacementScaleFactor() const { return displacementScaleFactor_; }
  int getMaxRescales() const { return maxRescales_; }

  /// It starts at 1 and shrinks with each rescale, and never grows back.
  double getDisplacementMultiplier() const { return displacementMultiplier_; }
  /// The rescales and the undone steps over the life of the object.
  int getRescaleCounter() const { return rescaleCounter_; }

private:
  double alpha_, gamma_;
  int iterations_;
  const RescaleSettings& settings_;
  bool rescaleAllowed_ = false;
  double displacementScaleFactor_ = 0;
  int maxRescales_ = 0;
  double displacementMultiplier_ = 1;
  int rescaleCounter_ = 0;
};

}  // namespace zem
