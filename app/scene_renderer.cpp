/*
 * Draws the sculpting scene for each view: the floor, the sculpture's blocks, tracked devices, the
 * sky, the working volume's edges and mirror plane, a brush preview and the tool panel. Create
 * builds every GPU object once, ConnectPanel then hands the panel the font and two pipelines, and
 * Release deletes them all. Each frame, BeginFrame fills the shared 384-byte scene constant block
 * and pushes the lights to uniform slot 1. DrawView then fills the scene constants again for each
 * draw. Values written with the Put helpers reach the GPU only when PushSceneConstants copies the
 * whole block to slot 0, so every change must be pushed before the draw that needs it.
 */
#include "app/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/grid_placement.h"
#include "base/check.h"
#include "base/log.h"
#include "gfx/ktx.h"
#include "gfx/simple_vertex.h"
#include "gfx/tex_util.h"
#include "gfx/texture_loader.h"
#include "sculpt/block_tessellator.h"
#include "sculpt/metal_presets.h"
#include "sculpt/primitive_mesh.h"
#include "sculpt/sculpt_vertex.h"
#include "sculpt/voxel_grid.h"
#include "ui/panel_ui.h"
#include "ui/script_globals.h"
#include "ui/script_host.h"
#include "ui/tool_icons.h"
#include "vr/vr_system.h"

namespace {

// Where the desktop panel's carrying point sits, metres right of the view's middle at 1 m.
constexpr float kDesktopPanelX = -0.62f;
// The working volume's edges and the mirror plane (RGBA8, red in the lowest byte), and the
// brush preview's colour when it is outside the grid.
constexpr uint32_t kVolumeEdgeColour = 0x50FFFFFFu;
constexpr uint32_t kMirrorColour = 0x30FFB040u;
constexpr Vec4 kOutsideTint = {1.0f, 0.55f, 0.0f, 1.0f};
// A quarter turn. DrawPanel uses it to tilt the panel about x above the left controller.
constexpr float kHalfPi = 1.57079632679489662f;

// Offsets into the 384-byte scene constant block (data/shaders/scene_constants.glsl).
enum SceneOffset : size_t {
  // Each matrix takes 64 bytes, so the view follows at 64 and the model at 128. The eye position's
  // three floats end at 192 + 12 = 204, where exposure fits before the 16-byte-aligned fog colour
  // at 208. The last float, at 360, ends at 364, inside the 384-byte block.
  kViewProjection = 0,
  kView = 64,
  kModel = 128,
  kEyePosition = 192,
  kExposure = 204,
  kFogColour = 208,
  kFogStart = 224,
  kFogDensity = 228,
  kLightDirection = 240,
  kAmbient = 272,
  kPointLightMask = 288,
  kTint = 304,
  kF0 = 336,
  kRoughness = 352,
  kDielectricF0 = 356,
  kSculptureDrawn = 360,
};

// The helpers copy raw bytes at a byte offset, so no member of the block needs float alignment.
// The caller keeps offset plus size within the block. PutVec3 writes only 12 bytes, which leaves
// room for a float at offset + 12, as kExposure uses.
void PutFloat(uint8_t* block, size_t offset, float value) {
  std::memcpy(block + offset, &value, sizeof value);
}
void PutU32(uint8_t* block, size_t offset, uint32_t value) {
  std::memcpy(block + offset, &value, sizeof value);
}
void PutVec3(uint8_t* block, size_t offset, Vec3 v) {
  const float values[3] = {v.x, v.y, v.z};
  std::memcpy(block + offset, values, sizeof values);
}
void PutVec4(uint8_t* block, size_t offset, Vec4 v) {
  const float values[4] = {v.x, v.y, v.z, v.w};
  std::memcpy(block + offset, values, sizeof values);
}
// Copies the matrix's element array unchanged, in the program's row-vector layout.
void PutMatrix(uint8_t* block, size_t offset, const Matrix4x4& m) {
  std::memcpy(block + offset, m.m, sizeof m.m);
}

// Deleting a null pointer does nothing in C++, and the pointer is nulled afterwards, so Release
// can run twice, or after a partial Create, without deleting anything twice.
template <class T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

// The pipeline returned here belongs to the renderer, and Release deletes it.
Draw::Pipeline* MakePipeline(Draw::DrawContext* context, std::vector<Draw::ShaderModule*> shaders,
                             Draw::VertexLayout* layout, Draw::DepthStencilState* depth,
                             Draw::BlendState* blend, Draw::RasterState* raster) {
  Draw::PipelineDesc desc;
  desc.shaders = std::move(shaders);
  desc.vertexLayout = layout;
  desc.depthStencil = depth;
  desc.blend = blend;
  desc.raster = raster;
  return context->CreatePipeline(desc);
}

// The generator fills fresh vectors, and only positions are scaled, so normals and texture
// coordinates stay as generated. The callers pass captureless lambdas, which convert to this plain
// function pointer.
void UploadMesh(Draw::DrawContext* context, Mesh& mesh,
                void (*generate)(std::vector<SimpleVertex>&, std::vector<uint32_t>&),
                float positionScale) {
  std::vector<SimpleVertex> vertices;
  std::vector<uint32_t> indices;
  generate(vertices, indices);
  for (SimpleVertex& vertex : vertices) {
    for (float& p : vertex.position) p *= positionScale;
  }
  mesh.Create(context, vertices, indices);
}

}  // namespace

// The three pointers are stored as given. Release never deletes them.
SceneRenderer::SceneRenderer(ScriptHost* script, PanelUI* panel, const BlockTessellator* blocks)
    : script_(script), panel_(panel), blocks_(blocks) {}

// The shader library must load first, because every GetShaderSet call below looks its programs up
// in shaders_.
void SceneRenderer::Create(Draw::DrawContext* context, const DataRoots* roots) {
  // The folder is listed as named, so it is named through the data roots (an installed program
  // run from another folder lists its own data tree's).
  LoadShaderLibrary(shaders_, context, roots, FindDataFile(roots, "shaders/"));

  // Attributes: position at 0, normal at 12, texture coordinate at 24 and RGBA8 colour at 32. The
  // stride is the struct's size, which matches the 36 bytes the immediate draws below allocate per
  // vertex.
  Draw::VertexLayoutDesc simpleDesc;
  simpleDesc.bindings = {{int32_t(sizeof(SimpleVertex)), 0}};
  // Three floats from the texture coordinate on: the shaders_ read only its first two.
  simpleDesc.attributes = {{0, 0, Draw::R32G32B32_FLOAT, 0},
                           {0, 1, Draw::R32G32B32_FLOAT, 12},
                           {0, 2, Draw::R32G32B32_FLOAT, 24},
                           {0, 3, Draw::R8G8B8A8_UNORM, 32}};
  simpleLayout_ = context->CreateVertexLayout(simpleDesc);
  // Position and normal as floats, then two RGBA8 attributes at 24 and 28.
  Draw::VertexLayoutDesc sculptDesc;
  sculptDesc.bindings = {{int32_t(sizeof(SculptVertex)), 0}};
  sculptDesc.attributes = {{0, 0, Draw::R32G32B32_FLOAT, 0},
                           {0, 1, Draw::R32G32B32_FLOAT, 12},
                           {0, 2, Draw::R8G8B8A8_UNORM, 24},
                           {0, 3, Draw::R8G8B8A8_UNORM, 28}};
  sculptLayout_ = context->CreateVertexLayout(sculptDesc);

  Draw::BlendStateDesc opaqueDesc;
  opaqueDesc.renderTargets = {Draw::BlendTarget{}};
  blendOpaque_ = context->CreateBlendState(opaqueDesc);
  // Colour = source × alpha + destination × (1 − alpha). Both alpha factors are zero, so the
  // target's alpha is written as zero. A write mask of 15 sets all four channel bits.
  Draw::BlendTarget alpha;
  alpha.enabled = true;
  alpha.colorWriteMask = 15;
  alpha.srcColor = Draw::BlendFactor::SRC_ALPHA;
  alpha.dstColor = Draw::BlendFactor::ONE_MINUS_SRC_ALPHA;
  alpha.srcAlpha = Draw::BlendFactor::ZERO;
  alpha.dstAlpha = Draw::BlendFactor::ZERO;
  Draw::BlendStateDesc alphaDesc;
  alphaDesc.renderTargets = {alpha};
  blendAlpha_ = context->CreateBlendState(alphaDesc);
  // Same as alpha blending, except that the source colour counts in full. This suits textures
  // whose colour is already multiplied by its alpha.
  Draw::BlendTarget premultiplied = alpha;
  premultiplied.srcColor = Draw::BlendFactor::ONE;
  Draw::BlendStateDesc premultipliedDesc;
  premultipliedDesc.renderTargets = {premultiplied};
  blendPremultiplied_ = context->CreateBlendState(premultipliedDesc);

  // LESS_EQUAL lets a surface drawn again at the same depth still pass. The test-only state lets
  // the sky, lines, panel and proxies be hidden by nearer geometry without hiding anything drawn
  // after them.
  Draw::DepthStencilStateDesc depthDesc;
  depthDesc.depthTestEnabled = true;
  depthDesc.depthWriteEnabled = true;
  depthDesc.depthCompare = Draw::Comparison::LESS_EQUAL;
  depthWrite_ = context->CreateDepthStencilState(depthDesc);
  depthDesc.depthWriteEnabled = false;
  depthTestOnly_ = context->CreateDepthStencilState(depthDesc);

  // Counter-clockwise triangles face the viewer. Culling front faces leaves only the inside of a
  // mesh, which the proxy's first pass needs.
  cullBack_ = context->CreateRasterState({Draw::CullMode::BACK, Draw::Facing::CCW});
  cullFront_ = context->CreateRasterState({Draw::CullMode::FRONT, Draw::Facing::CCW});
  cullNone_ = context->CreateRasterState({Draw::CullMode::NONE, Draw::Facing::CCW});

  solidPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "solid"), simpleLayout_,
                                depthWrite_, blendOpaque_, cullBack_);
  sculptPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "solidiso"), sculptLayout_,
                                depthWrite_, blendOpaque_, cullBack_);
  texturedPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "simpletex"), simpleLayout_,
                                  depthTestOnly_, blendAlpha_, cullNone_);
  // The same shader names as the textured pipeline, paired with a second entry, and blended
  // premultiplied for the panel's colour picker.
  pickerPipeline_ = MakePipeline(context, MakeShaderPair(shaders_, "simpletex", "colorpicker"),
                                simpleLayout_, depthTestOnly_, blendPremultiplied_, cullNone_);
  skyPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "cubesky"), simpleLayout_,
                             depthTestOnly_, blendOpaque_, cullNone_);
  // The brush proxy is drawn twice without depth writes: back faces first (proxyBackPipeline_),
  // then front faces. This way the far side of the translucent shape shows through the near side
  // in the right order.
  proxyFrontPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "simpletex"), simpleLayout_,
                                    depthTestOnly_, blendPremultiplied_, cullBack_);
  proxyBackPipeline_ = MakePipeline(context, GetShaderSet(shaders_, "simpletex"), simpleLayout_,
                                   depthTestOnly_, blendPremultiplied_, cullFront_);

  // A default sampler. DrawView binds it to texture slots 0 to 2.
  Draw::SamplerStateDesc samplerDesc;  // linear, repeat, no anisotropy
  linearSampler_ = context->CreateSamplerState(samplerDesc);

  // Only the tools and proxy textures are required. A missing blob file leaves blobTexture_ with
  // whatever LoadTexture returned.
  toolsTexture_ = LoadTexture(context, roots, "textures/tools.png", GENERATE_MIPS);
  CHECK(toolsTexture_ != nullptr);
  blobTexture_ = LoadTexture(context, roots, "textures/blob.png", 0);
  // A 4×4 white texture is the neutral default for slots 0 and 2 wherever no other texture
  // applies.
  whiteTexture_ = CreateSolidColorTexture(context, 4, 4, 0, Draw::R8G8B8A8_UNORM, 0xFFFFFFFFu);
  // Made only when the "Gold" preset exists, from its f0 colour with alpha 0.
  if (const MetalPreset* gold = FindMetal("Gold")) {
    goldTexture_ = CreateSolidColorTexture(
        context, 4, 4, 0, Draw::R8G8B8A8_UNORM,
        ColorToRGBA8({gold->f0[0], gold->f0[1], gold->f0[2], 0.0f}));
  }
  // Each texel gets 0.8 or 0.2 in its second channel from bit 5 of i XOR j. For example, i = 40, j
  // = 0 gives 40 & 32 = 32, so 0.8, while i = 10, j = 0 gives 0, so 0.2. The result is a
  // checkerboard of 32-texel squares, 16 to a side.
  floorTexture_ = CreateTextureFromFunction(
      context, 512, 512, 0, Draw::R8G8_UNORM, [](Vec2 uv) {
        const int i = int(std::floor(512.0f * uv.x));
        const int j = int(std::floor(512.0f * uv.y));
        return Vec4{0.0f, ((i ^ j) & 32) != 0 ? 0.8f : 0.2f, 0.0f, 0.0f};
      });
  proxyTexture_ = LoadTexture(context, roots, "textures/proxy.png", 0);
  CHECK(proxyTexture_ != nullptr);
  // Each environment's file is read twice into two separate textures. skyTexture_ is drawn on the
  // sky cube, and envTexture_ is kept in slot 1 for the other draws. The buffer is emptied before
  // the second read. A file that fails to read leaves that entry as it was.
  const char* const skyFiles[kEnvironmentCount] = {"textures/nightskybox_filtered.ktx",
                                                   "textures/swiss_filtered.ktx"};
  for (int e = 0; e < kEnvironmentCount; ++e) {
    std::vector<uint8_t> data;
    if (ReadDataFromFile(roots, skyFiles[e], data)) {
      skyTexture_[e] = CreateTextureFromKTX(context, data);
    }
    data.clear();
    if (ReadDataFromFile(roots, skyFiles[e], data)) {
      envTexture_[e] = CreateTextureFromKTX(context, data);
    }
  }

  // The sky cube is scaled 100 times, so it encloses the whole scene. The proxies stay at unit
  // size, and DrawToolPreview scales them per frame.
  UploadMesh(context, skyCube_, [](auto& v, auto& i) { GenerateCube(v, i, 1); }, 100.0f);
  UploadMesh(context, boxProxy_, [](auto& v, auto& i) { GenerateCube(v, i, 1); }, 1.0f);
  UploadMesh(context, sphereProxy_, [](auto& v, auto& i) { GenerateSphere(v, i, 8); }, 1.0f);
  UploadMesh(context, cylinderProxy_, [](auto& v, auto& i) { GenerateCylinder(v, i, 32, 1, true); },
             1.0f);

  // Fog start and density are set only here. BeginFrame rewrites other fields each frame but not
  // these two.
  std::memset(sceneConstants, 0, sizeof sceneConstants);
  PutFloat(sceneConstants, kFogStart, -70.0f);
  PutFloat(sceneConstants, kFogDensity, 0.03f);

  std::memset(sceneConstants, 0, sizeof sceneConstants);
  PutFloat(sceneConstants, kFogStart, -70.0f);
  PutFloat(sceneConstants, kFogDensity, 0.03f);

  // Through the data roots, so an installed program run from another folder finds its font.
  if (!font_.Init(context, FindDataFile(roots, "assets/Comfortaa_Bold.ttf"),
                  PanelUI::kFontPixelHeight, PanelUI::kFontScale)) {
    // Not fatal: the panel still works without its labels.
    Log(LogLevel::Error, "SculptApplication: the panel font did not load; the panel has no text");
  }
  // A depth-comparison sampler. The white border reads as the farthest depth, so any lookup
  // outside the map passes a LESS_EQUAL compare.
  Draw::SamplerStateDesc shadowDesc;
  shadowDesc.wrapU = Draw::TextureAddressMode::CLAMP_TO_BORDER;
  shadowDesc.wrapV = Draw::TextureAddressMode::CLAMP_TO_BORDER;
  shadowDesc.shadowCompareEnabled = true;
  shadowDesc.shadowCompareOp = Draw::Comparison::LESS_EQUAL;
  shadowDesc.borderColor = Draw::BorderColor::OPAQUE_WHITE;
  layerTargets_.sampler = context->CreateSamplerState(shadowDesc);
  // The pass clears its single 16-bit depth attachment each time it begins.
  Draw::RenderPassDesc layerPass;
  layerPass.attachments = {{Draw::D16, Draw::CLEAR}};
  layerTargets_.renderPass = context->CreateRenderPass(layerPass);
  // A 1024×1024 depth array texture with 2 layers, bound to slot 3 in every view. A framebuffer is
  // made for each layer only when both the texture and the pass exist.
  Draw::TextureDesc layerDesc;
  layerDesc.format = Draw::D16;
  layerDesc.width = 1024;
  layerDesc.height = 1024;
  layerDesc.depth = 2;
  layerDesc.mipLevels = 1;
  layerDesc.flags = Draw::ARRAY;
  layerTargets_.texture = context->CreateTexture(layerDesc);
  if (layerTargets_.texture != nullptr && layerTargets_.renderPass != nullptr) {
    for (int layer = 0; layer < 2; ++layer) {
      Draw::FramebufferDesc desc;
      desc.attachments = {{layerTargets_.texture, layer, 0}};
      desc.width = 1024;
      desc.height = 1024;
      desc.renderPass = layerTargets_.renderPass;
      layerTargets_.framebuffers[size_t(layer)] = context->CreateFramebuffer(desc);
    }
  }
}

// Must follow Create, because it passes font_, toolsTexture_ and two pipelines that Create made.
// Release clears the panel's pointers to these pipelines again.
void SceneRenderer::ConnectPanel(Draw::DrawContext* context) {
  panel_->font = &font_;
  panel_->Init(context, toolsTexture_, 288.0f, 32.0f, 1.0f, kToolIcons);
  panel_->texturedPipeline = texturedPipeline_;
  panel_->pickerPipeline = pickerPipeline_;
}

// The per-layer framebuffers are deleted before the array texture they attach to.
void SceneRenderer::Release() {
  for (Draw::Framebuffer*& framebuffer : layerTargets_.framebuffers) DeleteAndClear(framebuffer);
  DeleteAndClear(layerTargets_.texture);
  DeleteAndClear(layerTargets_.sampler);
  DeleteAndClear(layerTargets_.renderPass);

  DeleteAndClear(toolsTexture_);
  DeleteAndClear(blobTexture_);
  DeleteAndClear(whiteTexture_);
  DeleteAndClear(goldTexture_);
  DeleteAndClear(floorTexture_);
  DeleteAndClear(proxyTexture_);
  for (int e = 0; e < kEnvironmentCount; ++e) {
    DeleteAndClear(skyTexture_[e]);
    DeleteAndClear(envTexture_[e]);
  }
  skyCube_.Release();
  sphereProxy_.Release();
  boxProxy_.Release();
  cylinderProxy_.Release();

  DeleteAndClear(simpleLayout_);
  DeleteAndClear(sculptLayout_);
  DeleteAndClear(blendOpaque_);
  DeleteAndClear(blendAlpha_);
  DeleteAndClear(blendPremultiplied_);
  DeleteAndClear(depthWrite_);
  DeleteAndClear(depthTestOnly_);
  DeleteAndClear(cullBack_);
  DeleteAndClear(cullFront_);
  DeleteAndClear(cullNone_);
  DeleteAndClear(linearSampler_);
  DeleteAndClear(solidPipeline_);
  DeleteAndClear(sculptPipeline_);
  DeleteAndClear(texturedPipeline_);
  DeleteAndClear(pickerPipeline_);
  DeleteAndClear(skyPipeline_);
  DeleteAndClear(proxyFrontPipeline_);
  DeleteAndClear(proxyBackPipeline_);
  // The panel keeps raw pointers, and these are nulled so that it holds nothing just deleted.
  panel_->texturedPipeline = nullptr;
  panel_->pickerPipeline = nullptr;
  panel_->atlas = nullptr;

  font_.Shutdown();
  ClearShaderLibrary(shaders_);
}

// Only writes the block. The GPU sees the new model after the next PushSceneConstants.
void SceneRenderer::SetModel(const Matrix4x4& model) { PutMatrix(sceneConstants, kModel, model); }

void SceneRenderer::SetMaterial(Vec4 tint, Vec3 f0, float roughness) {
  PutVec4(sceneConstants, kTint, tint);
  PutVec3(sceneConstants, kF0, f0);
  PutFloat(sceneConstants, kRoughness, roughness);
}

// Copies all 384 bytes each time, whatever changed.
void SceneRenderer::PushSceneConstants(Draw::DrawContext* context) {
  context->PushUniforms(0, sceneConstants, sizeof sceneConstants);
}

// Four point lights of 32 bytes each, at the corners of a square 10 m up. Each has its position at
// 0, a float of 100 at 12 and a grey colour of 0.5 at 16. The material defaults are reset here
// every frame.
void SceneRenderer::BeginFrame(Draw::DrawContext* context, const Matrix4x4& view,
                               int32_t lightEnv) {
  std::memset(lightConstants, 0, sizeof lightConstants);
  const Vec3 lightPositions[4] = {{10, 10, 10}, {-10, 10, 10}, {10, 10, -10}, {-10, 10, -10}};
  for (size_t i = 0; i < 4; ++i) {
    PutVec3(lightConstants, i * 32, lightPositions[i]);
    PutFloat(lightConstants, i * 32 + 12, 100.0f);
    PutVec3(lightConstants, i * 32 + 16, {0.5f, 0.5f, 0.5f});
  }
  // Night (lightEnv 0) writes one mask value, and every other environment writes all bits set.
  PutU32(sceneConstants, kPointLightMask, lightEnv == 0 ? 0x00010203u : 0xFFFFFFFFu);

  PutFloat(sceneConstants, kExposure, 0.8f);
  // The fog colour equals the clear colour, so geometry fading into fog matches the background the
  // target is cleared to.
  PutVec4(sceneConstants, kFogColour,
          {kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]});
  PutVec4(sceneConstants, kAmbient, {0.03f, 0.009f, 0.12f, 0.0f});
  SetMaterial({1, 1, 1, 1}, {0.04f, 0.04f, 0.04f}, 1.0f);
  PutFloat(sceneConstants, kDielectricF0, 0.04f);

  PutMatrix(sceneConstants, kView, view);
  Matrix4x4 inverseView;
  // The inverse view's last row is the eye position in row-vector form. A view that cannot be
  // inverted falls back to the identity, which puts the eye at the origin.
  if (!InvertMatrix(view, inverseView)) inverseView = Matrix4x4::Identity();
  PutVec3(sceneConstants, kEyePosition,
          {inverseView.m[12], inverseView.m[13], inverseView.m[14]});
  // The unit vector along (1, 1, 1): each component is 1/√3 ≈ 0.577.
  const float d = 1.0f / std::sqrt(3.0f);
  PutVec3(sceneConstants, kLightDirection, {d, d, d});
  context->PushUniforms(1, lightConstants, sizeof lightConstants);
}

// Draw order: floor and sculpture (writing depth), device models, sky, then the depth-tested
// translucent parts, with the panel last so it lies over the brush preview. The script's renderEye
// runs after everything, on reset state.
void SceneRenderer::DrawView(Draw::DrawContext* context, const FrameInfo* info, int view,
                             const SceneFrame& frame) {
  // Only two environments exist: anything but night shows the day.
  const int32_t env = frame.lightEnv == 0 ? 0 : 1;
  // An optional callback binds and clears this view's target. Without it, drawing goes to whatever
  // target is already bound.
  if (info->bindTarget != nullptr) {
    info->bindTarget(view, info, kClearColour);
  }
  Draw::Viewport viewport;
  viewport.width = float(info->width);
  viewport.height = float(info->height);
  context->SetViewports(0, 1, &viewport);
  context->BindTexture(0, whiteTexture_);
  context->BindTexture(1, envTexture_[env]);
  context->BindTexture(2, whiteTexture_);
  context->BindTexture(3, layerTargets_.texture);
  for (int slot = 0; slot < 3; ++slot) context->BindSampler(slot, linearSampler_);
  // Each view has its own projection, so the view-projection is rewritten per view.
  PutMatrix(sceneConstants, kViewProjection, info->eyeProjection[view]);
  context->BindPipeline(solidPipeline_);

  // Floor.
  SetModel(Matrix4x4::Identity());
  SetMaterial({1, 1, 1, 1}, {0.04f, 0.04f, 0.04f}, 0.85f);
  PushSceneConstants(context);
  context->BindTexture(2, floorTexture_);
  // The floor is a square from −s to s in x and z on y = 0, with texture coordinates from 0 to 1.
  // The strip's corner order gives two triangles.
  const float s = float(script_->GetNumber(ScriptGlobals::kFloorSize));
  auto* floor = static_cast<SimpleVertex*>(context->AllocateImmediateVertices(4, 36));
  if (floor != nullptr) {
    const float corners[4][4] = {{-s, -s, 0, 0}, {-s, s, 0, 1}, {s, -s, 1, 0}, {s, s, 1, 1}};
    for (int i = 0; i < 4; ++i) {
      floor[i] = SimpleVertex{{corners[i][0], 0.0f, corners[i][1]},
                              {0.0f, 1.0f, 0.0f},
                              {corners[i][2], corners[i][3]},
                              0xFF202020u};
    }
    context->DrawImmediate(Draw::Primitive::TRIANGLE_STRIP);
  }
  // Slot 2 gets the white texture back, so no later draw samples the checkerboard.
  context->BindTexture(2, whiteTexture_);

  // Sculpture.
  context->BindPipeline(sculptPipeline_);
  SetModel(frame.gridToWorld);
  SetMaterial({1, 1, 1, 1}, {0.04f, 0.04f, 0.04f}, 0.3f);
  // Written as 1 before the sculpture. Nothing here sets it back.
  PutFloat(sceneConstants, kSculptureDrawn, 1.0f);
  PushSceneConstants(context);
  blocks_->DrawBlocks(context);

  context->BindPipeline(solidPipeline_);
  // Controllers and similar devices are drawn only when a VR system is present.
  if (info->vrSystem != nullptr) {
    DrawDeviceModels(context, info->vrSystem, frame.cameraOffset);
  }

  // Sky.
  SetModel(Matrix4x4::Identity());
  context->BindTexture(1, skyTexture_[env]);
  PushSceneConstants(context);
  context->BindPipeline(skyPipeline_);
  skyCube_.Draw(context);
  context->BindTexture(1, envTexture_[env]);

  // Identity model: the immediate-mode edges and mirror quad are built directly in world
  // coordinates.
  SetModel(Matrix4x4::Identity());
  PushSceneConstants(context);
  context->BindPipeline(texturedPipeline_);

  DrawWorkingVolume(context, frame);
  // The preview first: the panel is drawn over it, so a large brush never hides the widgets.
  DrawToolPreview(context, frame);
  DrawPanel(context, info, view, frame);

  // The script's per-eye hook starts from reset state, not from the panel's last pipeline and
  // textures.
  context->ResetState();
  script_->CallFunction("renderEye", int64_t(view));
}

// panelMatrix_ keeps the carrying pose even when no panel is drawn.
void SceneRenderer::DrawPanel(Draw::DrawContext* context, const FrameInfo* info, int view,
                              const SceneFrame& frame) {
  Matrix4x4 base;
  bool baseValid = false;
  Matrix4x4 orientation = Matrix4x4::Identity();
  if (info->vrSystem != nullptr) {
    // The left hand carries the panel, tilted so that it faces the user over the controller.
    base = frame.hands.left;
    baseValid = frame.hands.leftValid;
    // cos(π/2) ≈ 0 and sin(π/2) = 1, so the y row becomes (0, 0, 1) and the z row becomes (0, −1,
    // 0): a quarter turn about x.
    const float c = std::cos(kHalfPi);
    const float s = std::sin(kHalfPi);
    orientation.m[5] = c;
    orientation.m[6] = s;
    orientation.m[9] = -s;
    orientation.m[10] = c;
    panel_->UpdateTrigger(frame.hands.rightTrigger);
  } else {
    // Desktop: the panel hangs 1 m in front of the camera, towards the left edge of the view so
    // the sculpture stays in sight, with its y axis (growing downwards) pointing down.
    base = Matrix4x4::Scale({1.0f, -1.0f, -1.0f}) *
           Matrix4x4::Translation({kDesktopPanelX, 0.0f, -1.0f}) * frame.desktopCameraToWorld;
    baseValid = true;
    panel_->UpdateTrigger(frame.hands.pointerTrigger);
  }
  panelMatrix_ = base;
  // A scale of zero or less hides the panel. So does a carrying hand whose pose is not valid.
  const float v = frame.panelScale;
  if (v <= 0.0f || !baseValid) {
    // No panel, nothing to point at: a pointer left on the panel before it was hidden must not
    // keep the brush from stroking.
    panel_->pointerOnPanel = false;
    return;
  }
  // At v = 1, 100 panel units span 1 m. The panel is then set 5 cm back along the oriented frame's
  // −z before the carrying pose applies.
  panelMatrix_ = Matrix4x4::Scale({0.01f * v, 0.01f * v, 0.01f * v}) *
                Matrix4x4::Translation({0.0f, 0.0f, -0.05f}) * orientation * base;
  SetModel(panelMatrix_);
  PushSceneConstants(context);
  // Pointer, eye and transform must be set before the script's processUI draws the widgets. The
  // model is reset afterwards so later draws are not placed on the panel.
  panel_->SetPointer(frame.hands.pointerValid, frame.hands.pointer);
  // The hand controller points at the panel in VR, the mouse on the desktop.
  panel_->SetEye(view, info->vrSystem != nullptr || frame.hands.pointerValid);
  panel_->SetTransform(context, panelMatrix_);
  script_->CallFunction("processUI");
  panel_->DrawPointer(context);
  SetModel(Matrix4x4::Identity());
  PushSceneConstants(context);
}

// 3 axes × 4 corners × 2 ends = 24 vertices, or 12 lines. For example, axis 0 with corner 3 gives
// the edge from (0, 1, 1) to (1, 1, 1), which is scaled by kGridSize and then taken to the world
// by gridToWorld.
void SceneRenderer::DrawWorkingVolume(Draw::DrawContext* context, const SceneFrame& frame) {
  // The 2 m cube's twelve edges, faint, so strokes are never aimed at nothing.
  context->BindTexture(0, whiteTexture_);
  if (auto* edges = static_cast<SimpleVertex*>(context->AllocateImmediateVertices(24, 36))) {
    int n = 0;
    for (int axis = 0; axis < 3; ++axis) {
      for (int corner = 0; corner < 4; ++corner) {
        for (int end = 0; end < 2; ++end) {
          float p[3];
          p[axis] = end == 0 ? 0.0f : 1.0f;
          p[(axis + 1) % 3] = (corner & 1) ? 1.0f : 0.0f;
          p[(axis + 2) % 3] = (corner & 2) ? 1.0f : 0.0f;
          // Grid corners to the world, where the hands hold the sculpture.
          const float last = float(kGridSize);
          const Vec3 w = TransformPoint(frame.gridToWorld, {p[0] * last, p[1] * last, p[2] * last});
          edges[n++] = SimpleVertex{{w.x, w.y, w.z},
                                    {0.0f, 1.0f, 0.0f},
                                    {0.0f, 0.0f},
                                    kVolumeEdgeColour};
        }
      }
    }
    context->DrawImmediate(Draw::Primitive::LINE_LIST);
  }
  if (!frame.mirrorEnabled) return;
  // The mirror's plane, translucent: the points halfway between a point and its image, facing
  // along the line between them.
  const Vec3 a = {96.0f, 96.0f, 96.0f}, b = {40.0f, 120.0f, 70.0f};
  Vec3 p = a, image = TransformPoint(frame.mirrorMatrix, a);
  if (Length(image - p) < 1.0f) {
    p = b;
    image = TransformPoint(frame.mirrorMatrix, b);
  }
  const Vec3 normalInGrid = image - p;
  // The negated test also returns on NaN: a point with no distinct image gives no direction for
  // the plane.
  if (!(Length(normalInGrid) > 1e-3f)) return;
  const Vec3 middle = TransformPoint(frame.gridToWorld, (p + image) * 0.5f);
  const Vec3 normal = TransformVector(frame.gridToWorld, normalInGrid) *
                      (1.0f / Length(TransformVector(frame.gridToWorld, normalInGrid)));
  // side is perpendicular to the normal and the vertical. For a vertical normal, that cross
  // product vanishes, and x is used instead.
  Vec3 side = Cross(normal, {0.0f, 1.0f, 0.0f});
  if (Length(side) < 1e-3f) side = Cross(normal, {1.0f, 0.0f, 0.0f});
  side = side * (1.0f / Length(side));
  const Vec3 up = Cross(side, normal);
  // Centred on the volume's middle as seen along the normal, the size of the cube's face (as
  // large as the hands hold the sculpture).
  const float half = 0.5f * float(kGridSize);
  const Vec3 volumeMiddle = TransformPoint(frame.gridToWorld, {half, half, half});
  // The volume's middle is projected along the normal onto the plane, so the quad stays centred on
  // the cube, wherever on the plane the halfway point fell.
  const Vec3 centre = volumeMiddle + normal * Dot(middle - volumeMiddle, normal);
  const float faceHalf = frame.sculptureScale;
  if (auto* quad = static_cast<SimpleVertex*>(context->AllocateImmediateVertices(4, 36))) {
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      const Vec3 q =
          centre + side * (corners[i][0] * faceHalf) + up * (corners[i][1] * faceHalf);
      quad[i] =
          SimpleVertex{{q.x, q.y, q.z}, {normal.x, normal.y, normal.z}, {0, 0}, kMirrorColour};
    }
    context->DrawImmediate(Draw::Primitive::TRIANGLE_STRIP);
  }
}

// Runs before DrawPanel, so pointerOnPanel still reflects the previous frame's panel.
void SceneRenderer::DrawToolPreview(Draw::DrawContext* context, const SceneFrame& frame) {
  // On the panel the hand is a pointer, not a brush (as the last frame's panel found it).
  if (!frame.hands.rightValid || panel_->pointerOnPanel) {
    return;
  }
  const std::string tool = script_->GetString(ScriptGlobals::kTool);
  if (tool == "Dropper") {
    return;
  }
  const std::string shape = script_->GetString(ScriptGlobals::kToolShape);
  // Any shape other than Box or Cylinder gets the sphere.
  const Mesh* mesh = shape == "Box"        ? &boxProxy_
                     : shape == "Cylinder" ? &cylinderProxy_
                                           : &sphereProxy_;
  // The stamp's edge lies 2.5 samples inside the brush: on a sculpture held larger, samples
  // are larger, and so is that margin.
  float size = float(script_->GetNumber(ScriptGlobals::kDrawSize)) -
               2.5f * frame.sculptureScale / kSamplesPerMetre;
  if (!(size > 0.01f)) size = 0.01f;
  Vec4 tint = {1, 1, 1, 1};
  // Add shows green and Subtract red. Every other tool keeps white, unless the brush is outside
  // the grid.
  if (tool == "Add") tint = {0.2f, 1.0f, 0.2f, 1.0f};
  if (tool == "Subtract") tint = {1.0f, 0.2f, 0.2f, 1.0f};
  // Outside the grid a stroke changes nothing: say so before the trigger is pulled.
  const Matrix4x4& brush = frame.hands.right;
  // The brush centre is the hand pose's last row, taken into grid coordinates. It counts as inside
  // only when every coordinate lies in [0, kGridSize − 1]. A NaN coordinate counts as outside.
  const Vec3 centre = TransformPoint(frame.worldToGrid, {brush.m[12], brush.m[13], brush.m[14]});
  const float last = float(kGridSize - 1);
  if (!(centre.x >= 0.0f && centre.x <= last && centre.y >= 0.0f && centre.y <= last &&
        centre.z >= 0.0f && centre.z <= last)) {
    tint = kOutsideTint;
  }
  PutVec4(sceneConstants, kTint, tint);
  // The scale applies before the hand's pose, so the proxy is sized in the hand's own frame.
  SetModel(Matrix4x4::Scale({size, size, size}) * frame.hands.right);
  PushSceneConstants(context);
  context->BindTexture(0, proxyTexture_);
  context->BindPipeline(proxyBackPipeline_);
  mesh->Draw(context);
  context->BindPipeline(proxyFrontPipeline_);
  mesh->Draw(context);
  // White again, so later draws in this view are not tinted by the brush.
  PutVec4(sceneConstants, kTint, {1, 1, 1, 1});
}

// The device count is capped at VRSystem::kDeviceCount. Invalid devices, headsets and generic
// trackers are skipped, as is any device without a mesh, texture or pose.
void SceneRenderer::DrawDeviceModels(Draw::DrawContext* context, VRSystem* system,
                                     Vec3 cameraOffset) {
  SetMaterial({1, 1, 1, 1}, {0.04f, 0.04f, 0.04f}, 0.3f);
  PutFloat(sceneConstants, kSculptureDrawn, 1.0f);
  const uint32_t count = std::min(system->GetDeviceCount(), VRSystem::kDeviceCount);
  for (uint32_t index = 0; index < count; ++index) {
    const DeviceKind kind = system->GetDeviceKind(index);
    if (kind == DeviceKind::Invalid || kind == DeviceKind::Headset ||
        kind == DeviceKind::GenericTracker) {
      continue;
    }
    const Mesh* mesh = system->GetRenderModel(index);
    Draw::Texture* texture = system->GetRenderModelTexture(index);
    Matrix4x4 pose;
    if (mesh == nullptr || texture == nullptr || !system->GetDevicePose(index, &pose)) {
      continue;
    }
    // Row-vector order: the device pose applies first, and the camera offset is then added in
    // world space.
    SetModel(pose * Matrix4x4::Translation(cameraOffset));
    PushSceneConstants(context);
    // Slot 0 is left holding the last device's texture. DrawWorkingVolume binds white again before
    // its lines.
    context->BindTexture(0, texture);
    mesh->Draw(context);
  }
}
