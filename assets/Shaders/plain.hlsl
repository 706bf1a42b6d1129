// Flat colour: the vertex colour times the constant colour.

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

struct VertexIn
{
    float3 position : POSITION;
    float4 color : COLOR;
};

struct PixelIn
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
};

PixelIn VShader(VertexIn input)
{
    PixelIn output;
    float4 p = mul(float4(input.position, 1.0f), World);
    p = mul(p, View);
    output.position = mul(p, Projection);
    output.color = input.color * Tint;
    return output;
}

float4 PShader(PixelIn input) : SV_TARGET
{
    return input.color;
}
