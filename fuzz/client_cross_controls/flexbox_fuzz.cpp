// Random tree operations and style values through the flex node binding: whatever a script
// asks, a broken precondition is an error and nothing aborts, leaks or touches freed memory.
#include "client/cross_controls/flexbox.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace flexbox_fuzz {

namespace {

using namespace qev::client;

// Reads past the end yield 0 instead of failing, so a step that starts on the last byte still
// completes with defined values.
class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fPos >= fSize; }
  std::uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  // The byte is taken as signed, from -128 to 127: 0xFF gives -1, so negative indexes are tried
  // too.
  int Small() { return static_cast<int>(static_cast<std::int8_t>(Byte())); }
  float Float() {
    // Whole numbers most of the time, any bit pattern (NaN, infinities, 1e21) sometimes.
    if ((Byte() & 3) != 0) {
      return static_cast<float>(Small()) * 4;
    }
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      // The first byte read ends up highest: 7F 80 00 00 becomes 0x7F800000, which is positive
      // infinity.
      bits = bits << 8 | Byte();
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fPos = 0;
};

// Parents come before their children. The pointers are borrowed and hold only until the tree next
// changes.
void Collect(TFlexBox& node, std::vector<TFlexBox*>& out) {
  out.push_back(&node);
  for (int i = 0; i < node.ChildCount(); ++i) {
    Collect(node.GetChild(i), out);
  }
}

constexpr std::size_t MaxNodes = 64;

} // namespace

QEV_FUZZ_TARGET(fuzz_client_flexbox, const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<std::unique_ptr<TFlexBox>> roots;
  roots.push_back(TFlexBox::Create());
  std::vector<TFlexBox*> nodes;
  for (int steps = 0; !in.Empty() && steps < 512; ++steps) {
    // Gathered afresh each step, because the step before may have moved or freed nodes.
    nodes.clear();
    for (auto& root : roots) {
      if (root) {
        Collect(*root, nodes);
      }
    }
    // Also keeps the modulo below from dividing by zero.
    if (nodes.empty()) {
      break;
    }
    TFlexBox& node = *nodes[in.Byte() % nodes.size()];
    const int value = in.Small();
    try {
      switch (in.Byte() % 16) {
      case 0:
        if (nodes.size() < MaxNodes) {
          roots.push_back(TFlexBox::Create());
        }
        break;
      case 1: {
        // The chosen root may be the very tree that holds the node, so inserting a tree into
        // itself is tried as well.
        auto& child = roots[in.Byte() % roots.size()];
        node.Insert(value, std::move(child));
        break;
      }
      case 2: node.Delete(value); break;
      // The argument can be any node, including this one or one that is not its child.
      case 3: node.Remove(nodes[in.Byte() % nodes.size()]); break;
      case 4: node.bringToFront(); break;
      case 5: node.CopyStyle(*nodes[in.Byte() % nodes.size()]); break;
      case 6: node.CalculateLayout(); break;
      // The value is cast unchecked, so numbers outside the enumerators reach the setters.
      case 7: node.SetFlexDirection(static_cast<TFlexDirection>(value)); break;
      case 8: node.SetAlignItems(static_cast<TAlign>(value)); break;
      case 9: node.SetJustifyContent(static_cast<TJustify>(value)); break;
      case 10: node.SetFlexWrap(static_cast<TWrap>(value)); break;
      case 11: node.SetMargin(static_cast<TEdge>(value), in.Float()); break;
      case 12: node.SetPadding(static_cast<TEdge>(value), in.Float()); break;
      case 13: {
        const float f = in.Float();
        switch (value & 7) {
        case 0: node.SetFlexGrow(f); break;
        case 1: node.SetFlexShrink(f); break;
        case 2: node.SetFlexBasis(f); break;
        case 3: node.SetMinWidth(f); break;
        case 4: node.SetMaxWidth(f); break;
        case 5: node.SetMinHeight(f); break;
        case 6: node.SetMaxHeight(f); break;
        default: node.SetFlex(f); break;
        }
        break;
      }
      case 14:
        node.SetDisplay(static_cast<TDisplay>(value & 1));
        // Each field takes its own bits: 13 gives display 1, position type 0 and self alignment 3.
        node.SetPositionType(static_cast<TPositionType>(value >> 1 & 1));
        node.SetAlignSelf(static_cast<TAlign>(value >> 2 & 7));
        break;
      default:
        (void)node.GetMargin(static_cast<TEdge>(value));
        (void)node.GetChild(value);
        break;
      }
    } catch (const EFlexBoxError&) {
    }
    // Runs after a caught error too. Slots emptied by an insertion must go, since the final loop
    // dereferences every root unchecked.
    std::erase(roots, nullptr);
  }
  for (auto& root : roots) {
    root->CalculateLayout();
  }
  return 0;
}

} // namespace flexbox_fuzz
