// The inputs' names, quantities and default units, and the unit an input may
// be given in.
#include <gascalc/inputs.h>

#include <algorithm>
#include <vector>

#include "text.h"

namespace gascalc {

namespace {

// Each input's name, quantity and default unit, in the order of `input`.
const struct {
  const char* name;
  quantity q;
  unit default_unit;
} inputs[input_count] = {
    {"p", quantity::pressure, unit::mpa},     {"t", quantity::temperature, unit::k},
    {"den", quantity::density, unit::kg_m3},  {"co2", quantity::content, unit::percent},
    {"n2", quantity::content, unit::percent}, {"patm", quantity::pressure, unit::mpa},
    {"v", quantity::volume, unit::m3},
};

// The enum's value is the row index and nothing checks its range, so a new input needs its row at
// the matching position.
const auto& entry(input in) { return inputs[static_cast<int>(in)]; }

// Everything but gauge reads as absolute here, so callers rule out pressure_kind::unsaid first.
const char* kind_text(pressure_kind kind) {
  return kind == pressure_kind::gauge ? "gauge pressure" : "absolute pressure";
}

}  // namespace

const char* input_name(input in) { return entry(in).name; }

// The match is exact, so "P" does not find p; an unknown name gives nullopt.
std::optional<input> input_named(std::string_view name) {
  for (const input in : inputs_in_order) {
    if (name == entry(in).name) return in;
  }
  return std::nullopt;
}

std::string input_names() {
  std::string names;
  for (const input in : inputs_in_order)
    names.append(names.empty() ? "" : ", ").append(input_name(in));
  return names;
}

quantity quantity_of(input in) { return entry(in).q; }

unit default_unit(input in) { return entry(in).default_unit; }

// Without a unit of its own, patm follows p's unit rather than its table default: with p in kPa, a
// bare patm is read in kPa, not MPa.
unit patm_unit(std::optional<unit> given, unit p_unit) { return given ? *given : p_unit; }

std::string accepted_units(input in) {
  return std::string(input_name(in)) + " takes " + unit_names(quantity_of(in));
}

// An empty string means the unit is accepted. Only quantities are compared, so kPa passes for p
// although its default is MPa.
std::string unit_refusal(input in, unit u) {
  if (quantity_of(u) == quantity_of(in)) return {};
  return std::string(unit_name(u)) + " is not a " + quantity_name(quantity_of(in)) + " unit; " +
         accepted_units(in);
}

std::string unknown_unit_message(input in, std::string_view quoted_spelling) {
  return "unknown unit " + std::string(quoted_spelling) + " for " + input_name(in) + "; " +
         accepted_units(in);
}

// The checks run from spelling to quantity to pressure kind, and the first failure supplies the
// message. Each refusal leaves the unit empty and the kind unsaid; a success has an empty message.
input_unit parse_input_unit(input in, std::string_view spelling) {
  const std::optional<unit_reading> r = parse_unit_kind(spelling);
  if (!r)
    return {std::nullopt, pressure_kind::unsaid, unknown_unit_message(in, text::quote(spelling))};
  std::string refusal = unit_refusal(in, r->u);
  // The emptiness test keeps a wrong-quantity message from being overwritten. Of the inputs, only
  // p may carry a kind, so patm is refused in a unit spelled as gauge or absolute.
  if (refusal.empty() && r->kind != pressure_kind::unsaid && in != input::p) {
    refusal = text::quote(spelling) + " says " + kind_text(r->kind) +
              ", but only p is absolute or " + "gauge: give " + input_name(in) +
              "'s unit without it ('" + unit_name(r->u) + "')";
  }
  if (!refusal.empty()) return {std::nullopt, pressure_kind::unsaid, std::move(refusal)};
  return {r->u, r->kind, {}};
}

std::string kind_refusal(const input_unit& p, std::string_view spelling, bool patm_given) {
  if (!p.u || p.kind == pressure_kind::unsaid) return {};
  const std::string plain = std::string("'") + unit_name(*p.u) + "'";
  if (p.kind == pressure_kind::gauge && !patm_given) {
    return "p's unit " + text::quote(spelling) +
           " says gauge pressure, which needs patm, the atmospheric pressure: give patm, or " +
           plain + " for an absolute p";
  }
  if (p.kind == pressure_kind::absolute && patm_given) {
    return "p's unit " + text::quote(spelling) +
           " says absolute pressure, but patm is given, which makes p a gauge pressure: leave "
           "patm out, or give p's unit as " +
           plain;
  }
  return {};
}

std::string units_listing(std::size_t indent) {
  // Characters, not bytes: the Cyrillic letters take two.
  const auto width = [](std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "кПа" has six bytes
    // but a width of 3.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  };
  struct line {
    std::string inputs, unit, conversion;
  };
  std::vector<line> lines;
  std::size_t inputs_width = 0, unit_width = 0;
  std::vector<quantity> done;
  for (const input in : inputs_in_order) {
    const quantity q = quantity_of(in);
    // Inputs of one quantity share a block, headed by all their names, such as co2 and n2; the
    // later ones are skipped here.
    if (std::find(done.begin(), done.end(), q) != done.end()) continue;
    done.push_back(q);
    std::string names;
    for (const input other : inputs_in_order) {
      if (quantity_of(other) == q)
        names.append(names.empty() ? "" : ", ").append(input_name(other));
    }
    bool first = true;
    for (const unit_facts& f : unit_table) {
      if (f.q != q) continue;
      std::string text = f.name;
      // The block's first input decides the default mark. This holds for the whole block only
      // while inputs of one quantity have the same default, as p and patm do with MPa.
      const bool is_default = f.u == default_unit(in);
      if (is_default || *f.also != '\0') {
        text.append(" (").append(is_default ? "default" : "");
        text.append(is_default && *f.also != '\0' ? "; " : "").append(f.also).append(")");
      }
      lines.push_back({first ? names : "", text, conversion_text(f.u)});
      inputs_width = std::max(inputs_width, width(lines.back().inputs));
      unit_width = std::max(unit_width, width(lines.back().unit));
      first = false;
    }
  }
  std::string out;
  for (const line& l : lines) {
    // Padding waits until all lines exist, since the widths are maxima over them. That also keeps
    // the unsigned subtraction from wrapping: with a widest entry of 7, "t" gets 7 + 2 - 1 = 8
    // spaces.
    out.append(indent, ' ').append(l.inputs).append(inputs_width + 2 - width(l.inputs), ' ');
    out.append(l.unit).append(unit_width + 2 - width(l.unit), ' ').append(l.conversion) += '\n';
  }
  return out;
}

}  // namespace gascalc
