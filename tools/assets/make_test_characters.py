# Builds the test characters in tests/fixtures/characters/Models/, as a new user's pipeline would
# deliver them: a humanoid of 67 bones ("mixamorig:" names, fingers included) in two meshes (body
# and head) with an embedded texture and no clip, the same humanoid exported Z-up in metres, one
# file per clip (each clip named "mixamo.com"; the walk and the run travel forward), and a chain of
# 160 bones with a clip of its own. Run headless from the repository root:
#   blender -b --factory-startup -P tools/assets/make_test_characters.py -- tests/fixtures/characters/Models
# Blender units: metres, z up, the humanoid 1.8 tall facing -y.
import math
import os
import sys

import bmesh
import bpy
from mathutils import Euler, Matrix, Vector

out_dir = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else "."
os.makedirs(out_dir, exist_ok=True)
P = "mixamorig:"


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.context.scene.render.fps = 30


def humanoid_bones():
    """(name, parent, head, tail): 67 bones."""
    b = [("Hips", None, (0, 0, 0.95), (0, 0, 1.05)),
         ("Spine", "Hips", (0, 0, 1.05), (0, 0, 1.2)),
         ("Spine1", "Spine", (0, 0, 1.2), (0, 0, 1.32)),
         ("Spine2", "Spine1", (0, 0, 1.32), (0, 0, 1.45)),
         ("Neck", "Spine2", (0, 0, 1.45), (0, 0, 1.55)),
         ("Head", "Neck", (0, 0, 1.55), (0, 0, 1.75)),
         ("HeadTop_End", "Head", (0, 0, 1.75), (0, 0, 1.8)),
         ("LeftEye", "Head", (0.04, -0.09, 1.66), (0.04, -0.12, 1.66)),
         ("RightEye", "Head", (-0.04, -0.09, 1.66), (-0.04, -0.12, 1.66))]
    for side, x in (("Left", 1), ("Right", -1)):
        b += [(side + "Shoulder", "Spine2", (0.05 * x, 0, 1.42), (0.18 * x, 0, 1.42)),
              (side + "Arm", side + "Shoulder", (0.18 * x, 0, 1.42), (0.45 * x, 0, 1.42)),
              (side + "ForeArm", side + "Arm", (0.45 * x, 0, 1.42), (0.7 * x, 0, 1.42)),
              (side + "Hand", side + "ForeArm", (0.7 * x, 0, 1.42), (0.78 * x, 0, 1.42))]
        for f, finger in enumerate(("Thumb", "Index", "Middle", "Ring", "Pinky")):
            y = -0.04 + 0.02 * f
            prev = side + "Hand"
            for k in range(1, 5):
                x0, x1 = (0.78 + 0.025 * (k - 1)) * x, (0.78 + 0.025 * k) * x
                name = side + "Hand" + finger + str(k)
                b.append((name, prev, (x0, y, 1.42), (x1, y, 1.42)))
                prev = name
        b += [(side + "UpLeg", "Hips", (0.1 * x, 0, 0.95), (0.1 * x, 0, 0.52)),
              (side + "Leg", side + "UpLeg", (0.1 * x, 0, 0.52), (0.1 * x, 0, 0.1)),
              (side + "Foot", side + "Leg", (0.1 * x, 0, 0.1), (0.1 * x, -0.12, 0.03)),
              (side + "ToeBase", side + "Foot", (0.1 * x, -0.12, 0.03), (0.1 * x, -0.2, 0.02)),
              (side + "Toe_End", side + "ToeBase", (0.1 * x, -0.2, 0.02), (0.1 * x, -0.24, 0.02))]
    return [(P + n, P + p if p else None, h, t) for n, p, h, t in b]


def make_armature(name, bones):
    data = bpy.data.armatures.new(name)
    rig = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    for bone, parent, head, tail in bones:
        e = data.edit_bones.new(bone)
        e.head, e.tail = Vector(head), Vector(tail)
        if parent:
            e.parent = data.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in rig.pose.bones:
        pb.rotation_mode = "XYZ"
    return rig


def make_mesh(name, rig, bones, pieces, material=None):
    """pieces: (bone, centre, size): a box per piece, its vertices following that bone alone."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.new("UVMap")
    owner = {}
    for bone, centre, size in pieces:
        before = set(bm.verts)
        bmesh.ops.create_cube(bm, size=1.0)
        new = [v for v in bm.verts if v not in before]
        bmesh.ops.transform(bm, matrix=Matrix.Translation(Vector(centre)) @ Matrix.Diagonal(Vector(size + (1.0,))),
                            verts=new)
        for v in new:
            owner[v] = bone
    bmesh.ops.triangulate(bm, faces=bm.faces[:])
    for face in bm.faces:
        for loop in face.loops:  # texture coordinates from the position: the texture's bands run up the body
            loop[uv].uv = (loop.vert.co.x * 0.5 + 0.5, loop.vert.co.z / 1.8)
    bm.verts.index_update()
    groups = {v.index: owner[v] for v in bm.verts}
    mesh = bpy.data.meshes.new(name)
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    for bone, *_ in bones:
        obj.vertex_groups.new(name=bone)
    for index, bone in groups.items():
        obj.vertex_groups[bone].add([index], 1.0, "REPLACE")
    obj.modifiers.new("Armature", "ARMATURE").object = rig
    obj.parent = rig
    if material:
        mesh.materials.append(material)
    return obj


def textured_material(path):
    """A material whose diffuse colour is a texture of four coloured bands, saved at path."""
    image = bpy.data.images.new("hero_bands", width=64, height=64)
    bands = [(0.9, 0.2, 0.1, 1), (0.1, 0.7, 0.2, 1), (0.1, 0.3, 0.9, 1), (0.95, 0.85, 0.1, 1)]
    pixels = []
    for row in range(64):
        pixels += bands[row * 4 // 64] * 64
    image.pixels = pixels
    image.filepath_raw = path
    image.file_format = "PNG"
    image.save()
    mat = bpy.data.materials.new("HeroSkin")
    mat.use_nodes = True
    tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
    tex.image = image
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def key_action(rig, poses, moves=None):
    """poses: {frame: {bone: (x, y, z) degrees}}; moves: {frame: (x, y, z)} for the Hips location."""
    action = bpy.data.actions.new("mixamo.com")
    bpy.context.scene.name = "mixamo.com"  # the exporter names the file's one stack after the scene
    rig.animation_data_create()
    rig.animation_data.action = action
    keyed = sorted({b for pose in poses.values() for b in pose})
    for frame in sorted(poses):
        for bone in keyed:
            pb = rig.pose.bones[bone]
            pb.rotation_euler = [math.radians(a) for a in poses[frame].get(bone, (0, 0, 0))]
            pb.keyframe_insert("rotation_euler", frame=frame, group=bone)
    for frame, at in sorted((moves or {}).items()):
        pb = rig.pose.bones[P + "Hips"]
        pb.location = at
        pb.keyframe_insert("location", frame=frame, group=P + "Hips")
    last = max(poses)
    bpy.context.scene.frame_start, bpy.context.scene.frame_end = 0, last


def export(path, objects, animated, axis_up="Y", axis_forward="-Z", scale_options="FBX_SCALE_NONE"):
    for obj in bpy.context.scene.objects:
        obj.select_set(obj.type in objects)
    bpy.ops.export_scene.fbx(
        filepath=path, use_selection=True, object_types=objects, add_leaf_bones=False,
        bake_anim=animated, bake_anim_use_all_actions=False, bake_anim_use_nla_strips=False,
        bake_anim_force_startend_keying=True, bake_anim_step=1.0, bake_anim_simplify_factor=1.0,
        use_armature_deform_only=False, mesh_smooth_type="OFF", path_mode="COPY", embed_textures=True,
        axis_up=axis_up, axis_forward=axis_forward, apply_scale_options=scale_options)
    print("wrote", path)


def humanoid(texture_path):
    bones = humanoid_bones()
    rig = make_armature("Armature", bones)
    pieces = [(P + "Hips", (0, 0, 0.98), (0.3, 0.18, 0.14)), (P + "Spine", (0, 0, 1.12), (0.28, 0.16, 0.14)),
              (P + "Spine1", (0, 0, 1.26), (0.3, 0.17, 0.12)), (P + "Spine2", (0, 0, 1.38), (0.34, 0.18, 0.14)),
              (P + "Neck", (0, 0, 1.5), (0.08, 0.08, 0.1))]
    for side, x in (("Left", 1), ("Right", -1)):
        pieces += [(P + side + "Arm", (0.31 * x, 0, 1.42), (0.26, 0.08, 0.08)),
                   (P + side + "ForeArm", (0.575 * x, 0, 1.42), (0.25, 0.07, 0.07)),
                   (P + side + "Hand", (0.74 * x, 0, 1.42), (0.08, 0.08, 0.03)),
                   (P + side + "UpLeg", (0.1 * x, 0, 0.735), (0.12, 0.12, 0.43)),
                   (P + side + "Leg", (0.1 * x, 0, 0.31), (0.1, 0.1, 0.42)),
                   (P + side + "Foot", (0.1 * x, -0.06, 0.05), (0.1, 0.2, 0.08))]
        for finger in ("Thumb", "Index", "Middle", "Ring", "Pinky"):
            for k in range(1, 5):
                name = P + side + "Hand" + finger + str(k)
                head = next(b[2] for b in bones if b[0] == name)
                pieces.append((name, (head[0] + 0.0125 * x, head[1], head[2]), (0.024, 0.015, 0.015)))
    material = textured_material(texture_path)
    make_mesh("Body", rig, bones, pieces, material)
    make_mesh("Head", rig, bones, [(P + "Head", (0, 0, 1.66), (0.2, 0.22, 0.24))], material)
    return rig


def legs(s, a, b):
    return {P + "LeftUpLeg": (a * s, 0, 0), P + "RightUpLeg": (-a * s, 0, 0),
            P + "LeftLeg": (-a * 0.7 * max(0, -s), 0, 0), P + "RightLeg": (-a * 0.7 * max(0, s), 0, 0),
            P + "LeftArm": (0, 0, b * s), P + "RightArm": (0, 0, b * s), P + "Spine1": (0, 0, 5 * s)}


texture = os.path.abspath(os.path.join(out_dir, "hero_bands.png"))

reset()
rig = humanoid(texture)
export(os.path.join(out_dir, "hero.fbx"), {"ARMATURE", "MESH"}, False)
# The same in other units and axes: metres, z up.
export(os.path.join(out_dir, "hero_zup_m.fbx"), {"ARMATURE", "MESH"}, False, axis_up="Z", axis_forward="-Y",
       scale_options="FBX_SCALE_UNITS")

reset()
rig = humanoid(texture)
key_action(rig, {0: legs(1, 30, 20), 8: legs(0, 30, 20), 16: legs(-1, 30, 20), 24: legs(0, 30, 20),
                 32: legs(1, 30, 20)},
           {0: (0, 0, 0), 32: (0, 0, 1.4)})  # the walk travels 1.4 m forward (the Hips bone's z is forward)
export(os.path.join(out_dir, "anim_walk.fbx"), {"ARMATURE"}, True)

reset()
rig = humanoid(texture)
key_action(rig, {0: legs(1, 45, 35), 6: legs(0, 45, 35), 12: legs(-1, 45, 35), 18: legs(0, 45, 35),
                 24: legs(1, 45, 35)},
           {0: (0, 0, 0), 24: (0, 0, 2.6)})  # the run: a longer stride in fewer frames
export(os.path.join(out_dir, "anim_run.fbx"), {"ARMATURE"}, True)

reset()
rig = humanoid(texture)
key_action(rig, {0: {P + "Spine2": (0, 0, 0), P + "Head": (0, 0, 0)},
                 30: {P + "Spine2": (-4, 0, 0), P + "Head": (5, 10, 0)},
                 60: {P + "Spine2": (0, 0, 0), P + "Head": (0, 0, 0)}})
export(os.path.join(out_dir, "anim_idle.fbx"), {"ARMATURE"}, True)

# The chain: 160 bones up a thin column, each bent a little by its clip.
reset()
chain = [("Link%03d" % i, "Link%03d" % (i - 1) if i else None, (0, 0, 0.01 * i), (0, 0, 0.01 * (i + 1)))
         for i in range(160)]
rig = make_armature("Chain", chain)
make_mesh("Column", rig, chain, [(b[0], (0, 0, b[2][2] + 0.005), (0.02, 0.02, 0.01)) for b in chain])
key_action(rig, {0: {b[0]: (0, 0, 0) for b in chain}, 15: {b[0]: (1.5, 0, 0) for b in chain},
                 30: {b[0]: (0, 0, 0) for b in chain}})
bpy.context.scene.frame_end = 30
export(os.path.join(out_dir, "chain.fbx"), {"ARMATURE", "MESH"}, True)
