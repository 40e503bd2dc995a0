// The figures of the sample data's actors: box-built people and horses on the sample
// actors' skeletons, and the texture sets that colour them. A figure is one mesh of
// boxes in its model's first mesh group, skinned to the skeleton's first two nodes (the
// head, and a horse's neck and head, on node 1), drawn by the action shaders with one
// texture. The texture holds each of the model's two colours in three shades, one per
// kind of face (tops light, fronts and backs as they are, sides and bottoms dark), so a
// figure reads as a solid in a picture without lights.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

enum class EActorFigure : uint32_t { Person, Horse };

// A figure's two colours (opaque RGB): its main colour (clothes, a horse's coat) and its
// second (the face and hands, a horse's head and tail).
struct S_ACTOR_COLOURS {
  uint32_t dwMain;
  uint32_t dwSecond;
};

// A model of dwBones bones (at least 2) in a chain up the y axis, as the sample actors'
// skeletons are, carrying the figure: a person about 175 units tall, or a horse about
// 250 long and 190 high facing +z, standing on the root at y 0. With dwSkeletonBones
// above dwBones the skeleton goes on with bones on the root, carrying nothing, up to
// that many: a fighter's attacks read their volumes from a full skeleton's nodes.
std::vector<uint8_t> BuildActorFigureModel(EActorFigure eFigure, uint32_t dwBones, uint32_t dwSkeletonBones = 0);
// A texture set of one 8 x 8 texture, point-sampled, holding the figure colours.
std::vector<uint8_t> BuildActorFigureTextureSet(const S_ACTOR_COLOURS& colours);
// The shades of one colour a figure shows: as it is, lighter (tops) and darker (sides).
std::vector<uint32_t> ActorFigureShades(uint32_t dwColour);

}  // namespace tools
