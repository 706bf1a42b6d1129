# Builds our player character, a low-poly chibi wolf, and exports assets/Models/chibi_wolf_anim.fbx.
# Run headless from the repository root:
#   blender -b --factory-startup -P tools/assets/make_chibi_wolf.py -- assets/Models/chibi_wolf_anim.fbx
# Blender units: 3 tall, z up, facing -y. The default FBX export writes centimetres (root objects
# carry x100 and a -90 degree turn about x) while control points stay in Blender units: the game
# draws the mesh at 0.2 and the skeleton at 0.002, both 0.6 m tall, facing +z.
import math
import sys

import bmesh
import bpy
from mathutils import Vector

out_path = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else "chibi_wolf_anim.fbx"

# ---------------------------------------------------------------------------------------------
# Scene
# ---------------------------------------------------------------------------------------------
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24

# ---------------------------------------------------------------------------------------------
# Armature: (name, parent, head, tail)
# ---------------------------------------------------------------------------------------------
BONES = [
    ("Hips", None, (0, 0, 0.95), (0, 0, 1.2)),
    ("Spine", "Hips", (0, 0, 1.2), (0, 0, 1.42)),
    ("Chest", "Spine", (0, 0, 1.42), (0, 0, 1.62)),
    ("Neck", "Chest", (0, 0, 1.62), (0, 0, 1.74)),
    ("Head", "Neck", (0, 0, 1.74), (0, 0, 2.55)),
    ("Ear.L", "Head", (0.3, 0.02, 2.55), (0.38, 0.04, 3.0)),
    ("Ear.R", "Head", (-0.3, 0.02, 2.55), (-0.38, 0.04, 3.0)),
    ("UpperArm.L", "Chest", (0.42, 0, 1.55), (0.58, -0.02, 1.25)),
    ("LowerArm.L", "UpperArm.L", (0.58, -0.02, 1.25), (0.64, -0.08, 0.95)),
    ("UpperArm.R", "Chest", (-0.42, 0, 1.55), (-0.58, -0.02, 1.25)),
    ("LowerArm.R", "UpperArm.R", (-0.58, -0.02, 1.25), (-0.64, -0.08, 0.95)),
    ("UpperLeg.L", "Hips", (0.22, 0, 0.95), (0.23, -0.02, 0.52)),
    ("LowerLeg.L", "UpperLeg.L", (0.23, -0.02, 0.52), (0.23, 0.02, 0.12)),
    ("Foot.L", "LowerLeg.L", (0.23, 0.02, 0.12), (0.23, -0.28, 0.05)),
    ("UpperLeg.R", "Hips", (-0.22, 0, 0.95), (-0.23, -0.02, 0.52)),
    ("LowerLeg.R", "UpperLeg.R", (-0.23, -0.02, 0.52), (-0.23, 0.02, 0.12)),
    ("Foot.R", "LowerLeg.R", (-0.23, 0.02, 0.12), (-0.23, -0.28, 0.05)),
    ("Tail.1", "Hips", (0, 0.35, 0.95), (0, 0.62, 1.1)),
    ("Tail.2", "Tail.1", (0, 0.62, 1.1), (0, 0.85, 1.32)),
    ("Tail.3", "Tail.2", (0, 0.85, 1.32), (0, 0.98, 1.6)),
]

arm_data = bpy.data.armatures.new("WolfRig")
rig = bpy.data.objects.new("WolfRig", arm_data)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
for name, parent, head, tail in BONES:
    b = arm_data.edit_bones.new(name)
    b.head, b.tail = Vector(head), Vector(tail)
    if parent:
        b.parent = arm_data.edit_bones[parent]
        b.use_connect = Vector(head) == Vector(arm_data.edit_bones[parent].tail)
bpy.ops.object.mode_set(mode="OBJECT")

# ---------------------------------------------------------------------------------------------
# Mesh: simple shapes, each skinned rigidly to the nearest of its allowed bones
# ---------------------------------------------------------------------------------------------
bm = bmesh.new()
uv_layer = bm.loops.layers.uv.new("UVMap")
vertex_bones = {}  # vertex index -> bone name


def bone_distance(p, bone):
    _, _, head, tail = next(b for b in BONES if b[0] == bone)
    a, b = Vector(head), Vector(tail)
    ab = b - a
    t = max(0.0, min(1.0, (p - a).dot(ab) / ab.length_squared))
    return (a + ab * t - p).length


def add_shape(kind, center, size, bones, rotate=(0, 0, 0), segments=10, rings=6):
    before = set(bm.verts)
    if kind == "sphere":
        bmesh.ops.create_uvsphere(bm, u_segments=segments, v_segments=rings, radius=1.0, calc_uvs=True)
    elif kind == "cone":
        bmesh.ops.create_cone(bm, cap_ends=True, segments=segments, radius1=1.0, radius2=0.15, depth=2.0,
                              calc_uvs=True)
    else:
        bmesh.ops.create_cone(bm, cap_ends=True, segments=segments, radius1=1.0, radius2=1.0, depth=2.0,
                              calc_uvs=True)
    new = [v for v in bm.verts if v not in before]
    from mathutils import Euler, Matrix
    m = Matrix.Translation(Vector(center)) @ Euler([math.radians(a) for a in rotate], "XYZ").to_matrix().to_4x4() \
        @ Matrix.Diagonal(Vector(size + (1.0,)))
    bmesh.ops.transform(bm, matrix=m, verts=new)
    for v in new:
        vertex_bones[v] = min(bones, key=lambda bone: bone_distance(v.co, bone))


# Body and head (chibi: the head is as big as the body)
add_shape("sphere", (0, 0, 1.28), (0.42, 0.36, 0.5), ["Hips", "Spine", "Chest"], segments=12, rings=8)
add_shape("sphere", (0, -0.05, 2.12), (0.58, 0.52, 0.5), ["Head"], segments=14, rings=9)
add_shape("cone", (0, -0.6, 1.99), (0.22, 0.17, 0.3), ["Head"], rotate=(95, 0, 0), segments=10)  # snout
add_shape("sphere", (0, -0.9, 2.03), (0.08, 0.06, 0.06), ["Head"], segments=8, rings=5)          # nose
add_shape("sphere", (0.2, -0.5, 2.26), (0.08, 0.05, 0.1), ["Head"], segments=8, rings=5)                   # eyes
add_shape("sphere", (-0.2, -0.5, 2.26), (0.08, 0.05, 0.1), ["Head"], segments=8, rings=5)
add_shape("sphere", (0, -0.3, 1.22), (0.28, 0.12, 0.32), ["Hips", "Spine", "Chest"], segments=10, rings=6)  # belly
# Ears: cones tipped slightly outward
add_shape("cone", (0.31, 0.03, 2.68), (0.19, 0.09, 0.33), ["Ear.L"], rotate=(0, 12, 0), segments=6)
add_shape("cone", (-0.31, 0.03, 2.68), (0.19, 0.09, 0.33), ["Ear.R"], rotate=(0, -12, 0), segments=6)
# Arms and legs: short round limbs
for side, x in (("L", 1), ("R", -1)):
    add_shape("cylinder", (0.55 * x, -0.02, 1.3), (0.1, 0.1, 0.2), ["UpperArm." + side], rotate=(0, -25 * x, 0), segments=8)
    add_shape("sphere", (0.64 * x, -0.07, 0.98), (0.12, 0.12, 0.13), ["LowerArm." + side], segments=8, rings=5)
    add_shape("cylinder", (0.23 * x, -0.02, 0.55), (0.13, 0.13, 0.38), ["UpperLeg." + side, "LowerLeg." + side], segments=8)
    add_shape("sphere", (0.23 * x, -0.12, 0.1), (0.15, 0.24, 0.1), ["Foot." + side, "LowerLeg." + side], segments=8, rings=5)
# Tail: three tapering puffs
add_shape("sphere", (0, 0.55, 1.05), (0.14, 0.2, 0.14), ["Tail.1"], rotate=(30, 0, 0), segments=8, rings=5)
add_shape("sphere", (0, 0.78, 1.25), (0.16, 0.2, 0.16), ["Tail.2"], rotate=(45, 0, 0), segments=8, rings=5)
add_shape("sphere", (0, 0.93, 1.5), (0.13, 0.17, 0.13), ["Tail.3"], rotate=(60, 0, 0), segments=8, rings=5)

bmesh.ops.triangulate(bm, faces=bm.faces[:])
bm.verts.index_update()
assignments = {v.index: vertex_bones[v] for v in bm.verts}
mesh = bpy.data.meshes.new("ChibiWolf")
bm.to_mesh(mesh)
bm.free()
for poly in mesh.polygons:
    poly.use_smooth = True
body = bpy.data.objects.new("ChibiWolf", mesh)
scene.collection.objects.link(body)
for name, *_ in BONES:
    body.vertex_groups.new(name=name)
for index, bone in assignments.items():
    body.vertex_groups[bone].add([index], 1.0, "REPLACE")
# Skinned through a modifier, not parented: the mesh stays a direct child of the scene root.
body.modifiers.new("Armature", "ARMATURE").object = rig

# ---------------------------------------------------------------------------------------------
# Actions, exported in name order: 0 fall loop, 1 walk, 2 run, 3 idle, 4 jump
# ---------------------------------------------------------------------------------------------
rig.animation_data_create()
for pb in rig.pose.bones:
    pb.rotation_mode = "XYZ"


def make_action(name, frames, poses):
    """poses: {frame: {bone: (x, y, z) degrees}}; every listed bone is keyed at every listed frame."""
    action = bpy.data.actions.new(name)
    rig.animation_data.action = action
    keyed = sorted({b for pose in poses.values() for b in pose})
    for frame in sorted(poses):
        for bone in keyed:
            pb = rig.pose.bones[bone]
            angles = poses[frame].get(bone, (0, 0, 0))
            pb.rotation_euler = [math.radians(a) for a in angles]
            pb.keyframe_insert("rotation_euler", frame=frame, group=bone)
    action.use_fake_user = True
    return action


def swing(frames, amount, arm_amount, lean=0.0, bob=0.0):
    half = frames // 2
    quarter = frames // 4
    a, b = amount, arm_amount

    def pose(s):
        return {"UpperLeg.L": (a * s, 0, 0), "UpperLeg.R": (-a * s, 0, 0),
                "LowerLeg.L": (-a * 0.6 * max(0, -s), 0, 0), "LowerLeg.R": (-a * 0.6 * max(0, s), 0, 0),
                "UpperArm.L": (-b * s, 0, 0), "UpperArm.R": (b * s, 0, 0),
                "Spine": (lean, 0, 4 * s), "Head": (-lean * 0.5, 0, -3 * s), "Tail.1": (0, 0, 12 * s),
                "Tail.2": (0, 0, 10 * s), "Hips": (bob * abs(s), 0, 0)}

    return {0: pose(1), quarter: pose(0), half: pose(-1), half + quarter: pose(0), frames: pose(1)}


make_action("0_Fall", 24, {
    0: {"UpperArm.L": (0, -110, 0), "UpperArm.R": (0, 110, 0), "UpperLeg.L": (-20, 0, 0), "UpperLeg.R": (10, 0, 0),
        "Ear.L": (0, -25, 0), "Ear.R": (0, 25, 0), "Tail.1": (-30, 0, 0), "Tail.2": (-20, 0, 0)},
    12: {"UpperArm.L": (0, -95, 0), "UpperArm.R": (0, 95, 0), "UpperLeg.L": (10, 0, 0), "UpperLeg.R": (-20, 0, 0),
         "Ear.L": (0, -40, 0), "Ear.R": (0, 40, 0), "Tail.1": (-40, 0, 0), "Tail.2": (-30, 0, 0)},
    24: {"UpperArm.L": (0, -110, 0), "UpperArm.R": (0, 110, 0), "UpperLeg.L": (-20, 0, 0), "UpperLeg.R": (10, 0, 0),
         "Ear.L": (0, -25, 0), "Ear.R": (0, 25, 0), "Tail.1": (-30, 0, 0), "Tail.2": (-20, 0, 0)},
})
make_action("1_Walk", 24, swing(24, 28, 22, lean=4, bob=2))
make_action("2_Run", 12, swing(12, 50, 45, lean=14, bob=5))
make_action("3_Idle", 48, {
    0: {"Chest": (0, 0, 0), "Head": (0, 0, 0), "Tail.1": (0, 0, -15), "Tail.2": (0, 0, -10), "Ear.L": (0, 0, 0)},
    12: {"Chest": (-3, 0, 0), "Head": (4, 6, 0), "Tail.1": (0, 0, 15), "Tail.2": (0, 0, 10), "Ear.L": (0, -12, 0)},
    24: {"Chest": (0, 0, 0), "Head": (0, 0, 0), "Tail.1": (0, 0, -15), "Tail.2": (0, 0, -10), "Ear.L": (0, 0, 0)},
    36: {"Chest": (-3, 0, 0), "Head": (4, -6, 0), "Tail.1": (0, 0, 15), "Tail.2": (0, 0, 10), "Ear.L": (0, 0, 0)},
    48: {"Chest": (0, 0, 0), "Head": (0, 0, 0), "Tail.1": (0, 0, -15), "Tail.2": (0, 0, -10), "Ear.L": (0, 0, 0)},
})
crouch = {"UpperLeg.L": (45, 0, 0), "UpperLeg.R": (45, 0, 0), "LowerLeg.L": (-80, 0, 0), "LowerLeg.R": (-80, 0, 0),
          "Foot.L": (35, 0, 0), "Foot.R": (35, 0, 0), "Spine": (15, 0, 0), "UpperArm.L": (30, 0, 0),
          "UpperArm.R": (30, 0, 0)}
stretch = {"UpperLeg.L": (-10, 0, 0), "UpperLeg.R": (-10, 0, 0), "Spine": (-8, 0, 0),
           "UpperArm.L": (0, -150, 0), "UpperArm.R": (0, 150, 0), "Ear.L": (0, -20, 0), "Ear.R": (0, 20, 0),
           "Tail.1": (-35, 0, 0)}
tuck = {"UpperLeg.L": (60, 0, 0), "UpperLeg.R": (60, 0, 0), "LowerLeg.L": (-90, 0, 0), "LowerLeg.R": (-90, 0, 0),
        "UpperArm.L": (0, -60, 0), "UpperArm.R": (0, 60, 0), "Spine": (10, 0, 0)}
make_action("4_Jump", 24, {0: {}, 5: crouch, 9: stretch, 16: tuck, 21: crouch, 24: {}})

rig.animation_data.action = bpy.data.actions["3_Idle"]
scene.frame_start, scene.frame_end = 0, 48

# ---------------------------------------------------------------------------------------------
# Export: binary FBX 7.4, every action as its own stack, no extra leaf bones
# ---------------------------------------------------------------------------------------------
bpy.ops.export_scene.fbx(
    filepath=out_path,
    object_types={"ARMATURE", "MESH"},
    add_leaf_bones=False,
    bake_anim=True,
    bake_anim_use_all_actions=True,
    bake_anim_use_nla_strips=False,
    bake_anim_force_startend_keying=True,
    bake_anim_step=1.0,
    bake_anim_simplify_factor=1.0,
    use_armature_deform_only=False,
    mesh_smooth_type="OFF",
)
print("wrote", out_path, len(mesh.vertices), "vertices")
