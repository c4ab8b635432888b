/*
 * Walks over all elements, nodes, segments and faces of a skeleton and gathers a line of text for
 * each fault. Links between elements and nodes are followed from both ends, so a link that is
 * recorded on one side only shows up. Each object goes to the check() overload for its type, and
 * none of them stops at the first fault.
 */
#include "engine/skeleton/sanitycheck.h"

#include "common/progress/progressscope.h"
#include "engine/skeleton/domainbox.h"

namespace zem {
namespace {

// Serves for one run: the report grows as the checks go on, and run() gives it away at the end.
class SanityCheck {
public:
  explicit SanityCheck(const CSkeletonBase& skeleton) : skeleton_(skeleton) {}

  std::string run() && {
    // An exception skips whatever checks remain, but the lines gathered so far are kept.
    try {
      checkAll(skeleton_.elements(), "checking {} elements");
      checkAll(skeleton_.nodes(), "checking {} nodes");
      checkAll(skeleton_.segments(), "checking {} segments");
      checkAll(skeleton_.faces(), "checking {} faces");
    } catch (const std::exception&) {
      complain("An exception occured in CSkeletonBase::sanityCheck");
    }
    // A member is not moved from implicitly on return, so without std::move the report would be
    // copied.
    return std::move(report_);
  }

private:
  void complain(const auto&... pieces) { report_ += concat(pieces..., '\n'); }

  void checkAll(const auto& objects, std::string_view message) {
    progress_.nextLoop(objects.size(), message);
    for (const auto* object : objects) {
      check(*object);
      progress_.advance();
    }
  }

  void checkOwned(const char* kind, const CSkeletonSelectable& object, const CSkeletonNode& node) {
    // Tests membership of this skeleton, since a node may exist and yet not belong to it.
    if (skeleton_.hasNode(node)) return;
    complain(kind, object.getUid(), " contains a node ", node.getUid(), " not in the skeleton");
  }

  void check(const CSkeletonElement& element) {
    if (element.illegal()) complain("Illegal element: ", element);
    for (const CSkeletonNode* node : element.getNodes()) {
      checkOwned("Element ", element, *node);
      // The link back: the element names the node, so the node must list the element.
      if (!node->hasElement(element)) {
        complain("Element ", element.getUid(), " is missing from node ", node->getUid(),
                 "'s list of elements");
      }
    }
    // Visits the six pairs of the four nodes once each: 0-1, 0-2, 0-3, 1-2, 1-3 and 2-3.
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        if (skeleton_.doesSegmentExist(element.node(i), element.node(j))) continue;
        complain("Skeleton segment is missing for nodes ", element.node(i).getUid(), " and ",
                 element.node(j).getUid(), " of element ", element.getUid());
      }
    }
  }

  void check(const CSkeletonNode& node) {
    if (node.elements().empty()) complain("Node ", node.getUid(), " has no elements");
    for (const CSkeletonElement* element : node.elements()) {
      // The opposite direction to the element check: this finds elements that a node still lists
      // though the skeleton does not have them.
      if (skeleton_.hasElement(*element)) continue;
      complain("Node ", node.getUid(), " contains an element ", element->getUid(),
               " not in the skeleton");
    }
  }

  void check(const CSkeletonSegment& segment) {
    for (const CSkeletonNode* node : segment.getNodes()) checkOwned("Segment ", segment, *node);
  }

  void check(const CSkeletonFace& face) {
    for (const CSkeletonNode* node : face.getNodes()) checkOwned("Face ", face, *node);
    // The elements are searched for through the nodes' lists, so the result does not rest on the
    // face's stored count.
    const std::size_t count = face.getElements().size();
    // An inner face lies between two elements, and one on the outside of the domain belongs to a
    // single element. Any other count is reported, such as none, or one for a face in the
    // interior.
    if (count == 2 || (count == 1 && onOuterFace(skeleton_, face.getNodes()))) return;
    complain("Face ", face.getUid(), " has the wrong number of elements");
  }

  const CSkeletonBase& skeleton_;
  ProgressScope progress_{"Sanity Check", 0};
  std::string report_;
};

}  // namespace

std::string sanityCheck(const CSkeletonBase& skeleton) { return SanityCheck(skeleton).run(); }

}  // namespace zem
