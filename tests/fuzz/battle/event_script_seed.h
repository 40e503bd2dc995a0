// The event script the fuzz seeds and the snapshot target share: events of every
// list with condition trees, groups and action streams, made by the assembler.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/battle/event_script_writer.h"

namespace fuzz {

inline std::vector<uint8_t> BuildEventScriptSeed() {
  CEventScriptWriter writer;
  S_EVENT_SOURCE a;
  a.m_dwNumber = 0;
  a.m_dwId = 100;
  a.m_Trigger = EventAnd({EventCondition(10, {0, 0, 0, 3}), EventOr({EventCondition(80, {36, 0}),
                                                                      EventCondition(30, {3, 0})})});
  a.m_Then = {EventAction(0, {1}), EventAction(120, {0, 7}), EventAction(150, {0}), EventAction(540, {100})};
  a.m_Branch = EventCondition(20, {1, 3, 2});
  a.m_Else = {EventAction(130, {1, 1}), EventAction(10001, {2, 1, 2, 3})};
  writer.Add(a);
  S_EVENT_SOURCE b;
  b.m_dwNumber = 1;
  b.m_dwId = 6000;
  b.m_Trigger = EventCondition(40, {});
  b.m_Then = {EventAction(140, {3, 1}), EventAction(290, {4, 5})};
  writer.Add(b);
  S_EVENT_SOURCE c;
  c.m_dwNumber = 2;
  c.m_dwId = 7000;
  c.m_Then = {EventAction(90, {2}), EventAction(170, {3})};
  writer.Add(c);
  return writer.Build();
}

}  // namespace fuzz
