// The skinned character: each vertex follows up to four bones of the palette, then is lit like
// plain_3D (a warm key light, a cool ambient fill and a soft rim towards the eye).
// No ternary operator: the Windows build's compiler must accept this file too.

cbuffer DrawConstants : register(b0)
{
    float4x4 World;
    float4x4 View;
    float4x4 Projection;
    float4x4 NormalMatrix;
    float4 Tint;
    float3 EyePosition;
    float Padding;
};

// The bone palette: texel row b holds bone b's matrix, one matrix row per texel. A texture read
// with Load, as Wine's compiler cannot index a constant-buffer array by a computed value; written
// out without a helper function or macro, which that compiler does not resolve either.
Texture2D<float4> BonePalette : register(t0);

struct VertexIn
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
    float4 bones : BLENDINDICES;
    float4 weights : BLENDWEIGHT;
};

struct PixelIn
{
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float3 worldPosition : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

PixelIn VShader(VertexIn input)
{
    PixelIn output;
    int b0 = (int)input.bones.x;
    int b1 = (int)input.bones.y;
    int b2 = (int)input.bones.z;
    int b3 = (int)input.bones.w;
    float4x4 m0 = float4x4(BonePalette.Load(int3(0, b0, 0)), BonePalette.Load(int3(1, b0, 0)),
                           BonePalette.Load(int3(2, b0, 0)), BonePalette.Load(int3(3, b0, 0)));
    float4x4 m1 = float4x4(BonePalette.Load(int3(0, b1, 0)), BonePalette.Load(int3(1, b1, 0)),
                           BonePalette.Load(int3(2, b1, 0)), BonePalette.Load(int3(3, b1, 0)));
    float4x4 m2 = float4x4(BonePalette.Load(int3(0, b2, 0)), BonePalette.Load(int3(1, b2, 0)),
                           BonePalette.Load(int3(2, b2, 0)), BonePalette.Load(int3(3, b2, 0)));
    float4x4 m3 = float4x4(BonePalette.Load(int3(0, b3, 0)), BonePalette.Load(int3(1, b3, 0)),
                           BonePalette.Load(int3(2, b3, 0)), BonePalette.Load(int3(3, b3, 0)));
    float4x4 skin = m0 * input.weights.x + m1 * input.weights.y + m2 * input.weights.z + m3 * input.weights.w;
    float4 skinned = mul(float4(input.position, 1.0f), skin);
    float3 normal = mul(float4(input.normal, 0.0f), skin).xyz;
    float4 world = mul(float4(skinned.xyz, 1.0f), World);
    output.worldPosition = world.xyz;
    output.position = mul(mul(world, View), Projection);
    output.normal = mul(float4(normal, 0.0f), NormalMatrix).xyz;
    output.uv = input.uv;
    return output;
}

float4 PShader(PixelIn input) : SV_TARGET
{
    float3 n = normalize(input.normal);
    float3 toEye = EyePosition - input.worldPosition;
    float eyeDistance = length(toEye);
    // Straight up when the eye sits on the surface. An if, not step() or ?: , which Wine's HLSL
    // compiler does not know.
    float toward = 0.0f;
    if (eyeDistance >= 0.0001f) toward = 1.0f;
    float3 v = lerp(float3(0.0f, 1.0f, 0.0f), toEye / max(eyeDistance, 0.0001f), toward);

    const float3 keyDirection = normalize(float3(-0.4f, 0.8f, -0.45f));
    const float3 keyColor = float3(1.0f, 0.95f, 0.85f);
    const float3 skyColor = float3(0.35f, 0.4f, 0.5f);
    const float3 groundColor = float3(0.2f, 0.18f, 0.16f);

    float key = saturate(dot(n, keyDirection));
    float3 ambient = lerp(groundColor, skyColor, n.y * 0.5f + 0.5f);
    float rim = pow(1.0f - saturate(dot(n, v)), 3.0f) * 0.25f;

    float3 h = normalize(keyDirection + v);
    float specular = pow(saturate(dot(n, h)), 32.0f) * 0.15f * key;

    float3 lit = Tint.rgb * (ambient + keyColor * key * 0.75f) + rim + specular;
    return float4(lit, Tint.a);
}
